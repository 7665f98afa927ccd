#include "data/FirebirdSignals.h"

#include "data/Interrupt.h"

#include <ibase.h>

#include <csignal>

namespace rd::firebird {
namespace {

int onShutdown(const int reason, const int, void*) {
    if (reason != fb_shutrsn_signal) return 0;
    // Which signal it was is not told; SIGTERM is the one a session sends.
    interrupt::request(SIGTERM);
    return 1;  // non-zero cancels the shutdown
}

}  // namespace

void refuseShutdownOnSignal() {
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, onShutdown, fb_shut_confirmation, nullptr);
}

}  // namespace rd::firebird
