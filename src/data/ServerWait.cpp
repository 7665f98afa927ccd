#include "data/ServerWait.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace rd {
namespace {

// The connections alive. A cancel may take long (a server that does not
// answer): it holds a lock of its own, so that reading the waits never
// waits for it.
struct Registry {
    std::mutex cancelling;
    std::mutex mutex;
    std::vector<ServerWait*> waits;
};

// Never destroyed: connections are made and dropped during static
// destruction too.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

ServerWait::ServerWait(Servidor servidor) : servidor_(servidor) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().waits.push_back(this);
}

ServerWait::~ServerWait() {
    std::lock_guard<std::mutex> cancelling(registry().cancelling);
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& w = registry().waits;
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

void ServerWait::setCancel(std::function<void()> cancel) {
    std::lock_guard<std::mutex> cancelling(registry().cancelling);
    cancel_ = std::move(cancel);
}

ServerWait::Scope::Scope(ServerWait& wait) : wait_(wait) {
    if (wait_.depth_.fetch_add(1) == 0) wait_.desde_.store(std::max<Clock::rep>(1, Clock::now().time_since_epoch().count()));
}

ServerWait::Scope::~Scope() {
    if (wait_.depth_.fetch_sub(1) == 1) wait_.desde_.store(0);
}

std::optional<ServerWait::Espera> ServerWait::atual() {
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::optional<Espera> longest;
    for (const ServerWait* w : registry().waits) {
        const Clock::rep since = w->desde_.load();
        if (since == 0) continue;
        const Clock::time_point at{Clock::duration(since)};
        if (!longest || at < longest->desde) longest = Espera{w->servidor_, at};
    }
    return longest;
}

void ServerWait::cancelarEsperas() {
    std::lock_guard<std::mutex> cancelling(registry().cancelling);
    std::vector<ServerWait*> waits;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        waits = registry().waits;
    }
    // Neither gone nor given another cancel while this lock is held.
    for (ServerWait* w : waits)
        if (w->desde_.load() != 0 && w->cancel_) w->cancel_();
}

void ServerWait::aguardarCancelamentos() { std::lock_guard<std::mutex> cancelling(registry().cancelling); }

const char* ServerWait::texto(Servidor servidor) {
    return servidor == Servidor::Destino ? "Aguardando o servidor de destino..." : "Aguardando o servidor de origem...";
}

}  // namespace rd
