/*
 * Receives the blocked signals in a detached thread that loops in sigwait. The callback therefore
 * runs as ordinary thread code, free of the limits on signal handlers, and must tolerate repeated
 * calls.
 */
#include "platform/Signals.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace rd::platform {

void watchStopSignals(std::function<void(int)> onSignal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, onSignal = std::move(onSignal)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) == 0) onSignal(signal);
        }
    }).detach();
}

}  // namespace rd::platform
