#pragma once

#include <functional>

namespace rd::interrupt {

// Raised at the next row once the person or the system asked the run to
// stop. Deliberately not a std::exception: the handlers that report and
// swallow a failed statement must let it through.
struct Interrupted {
    int signal = 0;       // SIGINT, SIGTERM; 0 for the window's close box
    bool logged = false;  // the running area has written its log entry
};

// Asks the run to stop; safe from any thread. The statement the run waits
// on is cancelled, on either server, and again until the run has seen the
// stop (a wait may start just after a cancel went out).
void request(int signal);
// The signal asked for (0 when the window's close box asked), or -1 when none.
int requested();
void clear();
// Throws Interrupted when a stop was asked for. From then on the run is
// stopping: its own statements (rollback, repairs) are cancelled no more.
void throwIfRequested();
// A stop was asked for and the run has not seen it yet: whatever fails now
// failed because of it.
bool pending();

// Marks a run as working; an interrupt while none works ends the program at once.
class RunScope {
public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};
bool runActive();

// Hands SIGINT and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break,
// close, logoff and shutdown) to `onSignal` on a thread of their own; call
// it first in main, before any thread exists. The Firebird client's
// own handlers never see them, and its shutdown on a signal is refused.
void watchSignals(std::function<void(int)> onSignal);

}  // namespace rd::interrupt
