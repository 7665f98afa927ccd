#include "data/Interrupt.h"

#include "data/FirebirdSignals.h"
#include "data/ServerWait.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace rd::interrupt {
namespace {

std::atomic<int> asked{-1};
std::atomic<bool> noticed{false};
std::atomic<int> generation{0};
std::atomic<int> runs{0};

// Cancels the waits of the run until it sees the stop, or for a minute.
void cancelWhileUnnoticed() {
    const int mine = generation.load();
    std::thread([mine] {
        using namespace std::chrono_literals;
        for (int i = 0; i < 600 && generation.load() == mine && !noticed.load(); ++i) {
            ServerWait::cancelarEsperas();
            std::this_thread::sleep_for(100ms);
        }
    }).detach();
}

struct WakePipe {
    int fds[2] = {-1, -1};
    WakePipe() {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
    }
};

WakePipe& wake() {
    static WakePipe p;
    return p;
}

void drain() {
    char buf[64];
    while (wake().fds[0] >= 0 && ::read(wake().fds[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace

void request(int signal) {
    int none = -1;
    if (!asked.compare_exchange_strong(none, signal)) return;
    if (wake().fds[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wake().fds[1], &c, 1);
    }
    cancelWhileUnnoticed();
}

int requested() { return asked.load(); }

void clear() {
    ++generation;
    asked.store(-1);
    noticed.store(false);
    drain();
}

void throwIfRequested() {
    const int s = asked.load();
    if (s < 0) return;
    // No cancel of the run's may reach the statements of its stop.
    if (!noticed.exchange(true)) ServerWait::aguardarCancelamentos();
    throw Interrupted{s};
}

bool pending() { return asked.load() >= 0 && !noticed.load(); }

int wakeDescriptor() { return wake().fds[0]; }

RunScope::RunScope() { ++runs; }
RunScope::~RunScope() { --runs; }
bool runActive() { return runs.load() > 0; }

void watchSignals(std::function<void(int)> onSignal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    wake();
    firebird::refuseShutdownOnSignal();
    std::thread([set, onSignal = std::move(onSignal)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) == 0) onSignal(signal);
        }
    }).detach();
}

}  // namespace rd::interrupt
