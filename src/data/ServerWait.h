#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace rd {

enum class Servidor { Origem, Destino };

// One connection's waits on its server. The person's side reads how long
// the run has been waiting and on which server; a stop cancels what the
// connection waits on from another thread.
class ServerWait {
public:
    explicit ServerWait(Servidor servidor);
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

    // How a stop asks the server to give up what it is doing for this
    // connection; called from another thread while the connection may be
    // blocked. Replacing it waits for a cancel under way, so that the handle
    // it uses can then be freed.
    void setCancel(std::function<void()> cancel);

    // Around a call that may block on the server; nests.
    class Scope {
    public:
        explicit Scope(ServerWait& wait);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ServerWait& wait_;
    };

    struct Espera {
        Servidor servidor;
        std::chrono::steady_clock::time_point desde;
    };
    // The longest wait going on now, on any connection.
    static std::optional<Espera> atual();
    // Cancels every wait going on now.
    static void cancelarEsperas();
    // Returns once no cancel is under way.
    static void aguardarCancelamentos();

    // "Aguardando o servidor de destino..." / "... de origem..."
    static const char* texto(Servidor servidor);

private:
    using Clock = std::chrono::steady_clock;
    Servidor servidor_;
    std::function<void()> cancel_;
    std::atomic<int> depth_{0};
    std::atomic<Clock::rep> desde_{0};  // 0 while not waiting
};

}  // namespace rd
