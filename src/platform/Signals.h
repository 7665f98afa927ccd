#pragma once

#include <functional>

namespace rd::platform {

// Hands the system's requests to stop the program to `onSignal` on a thread
// of its own, as SIGINT (Ctrl-C) or SIGTERM (the session ends). On POSIX it
// blocks both signals in the calling thread, so call it first in main,
// before any thread exists; on Windows Ctrl-C and Ctrl-Break come as SIGINT,
// closing the console, logoff and shutdown as SIGTERM.
void watchStopSignals(std::function<void(int)> onSignal);

}  // namespace rd::platform
