#include "platform/Signals.h"

#include <csignal>
#include <windows.h>

namespace rd::platform {
namespace {

std::function<void(int)>& handler() {
    static std::function<void(int)> h;
    return h;
}

// Runs on a thread the system starts for each event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        handler()(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        handler()(SIGTERM);
        // The system ends the process as soon as this returns; waiting here
        // lets the run stop at its next row, write its log and exit with its
        // own status (within the few seconds the system allows).
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void watchStopSignals(std::function<void(int)> onSignal) {
    handler() = std::move(onSignal);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace rd::platform
