#include "data/Interrupt.h"

#include "data/FirebirdSignals.h"
#include "platform/InputWait.h"
#include "platform/Signals.h"

#include <atomic>

namespace rd::interrupt {
namespace {

std::atomic<int> asked{-1};
std::atomic<int> runs{0};

}  // namespace

void request(int signal) {
    int none = -1;
    if (asked.compare_exchange_strong(none, signal)) platform::wakeInputWait();
}

int requested() { return asked.load(); }

void clear() {
    asked.store(-1);
    platform::resetInputWait();
}

void throwIfRequested() {
    const int s = asked.load();
    if (s >= 0) throw Interrupted{s};
}

RunScope::RunScope() { ++runs; }
RunScope::~RunScope() { --runs; }
bool runActive() { return runs.load() > 0; }

void watchSignals(std::function<void(int)> onSignal) {
    platform::resetInputWait();  // made before any signal can ask for it
    platform::watchStopSignals(std::move(onSignal));
    firebird::refuseShutdownOnSignal();
}

}  // namespace rd::interrupt
