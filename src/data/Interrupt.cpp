#include "data/Interrupt.h"

#include "data/FirebirdSignals.h"
#include "data/ServerWait.h"
#include "platform/InputWait.h"
#include "platform/Signals.h"

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace

void request(int signal) {
    int none = -1;
    if (!asked.compare_exchange_strong(none, signal)) return;
    platform::wakeInputWait();
    cancelWhileUnnoticed();
}

int requested() { return asked.load(); }

void clear() {
    ++generation;
    asked.store(-1);
    noticed.store(false);
    platform::resetInputWait();
}

void throwIfRequested() {
    const int s = asked.load();
    if (s < 0) return;
    // No cancel of the run's may reach the statements of its stop.
    if (!noticed.exchange(true)) ServerWait::aguardarCancelamentos();
    throw Interrupted{s};
}

bool pending() { return asked.load() >= 0 && !noticed.load(); }

RunScope::RunScope() { ++runs; }
RunScope::~RunScope() { --runs; }
bool runActive() { return runs.load() > 0; }

void watchSignals(std::function<void(int)> onSignal) {
    platform::resetInputWait();  // made before any signal can ask for it
    platform::watchStopSignals(std::move(onSignal));
    firebird::refuseShutdownOnSignal();
}

}  // namespace rd::interrupt
