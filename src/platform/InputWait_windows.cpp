#include "platform/InputWait.h"

#include <windows.h>

namespace rd::platform {
namespace {

HANDLE wake() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// A console's handle is signalled by any input event (focus, mouse, a key
// let go); only a key pressed with a character means there is a line to read.
bool consoleHasCharacter(HANDLE in) {
    INPUT_RECORD record;
    DWORD n = 0;
    while (::PeekConsoleInputW(in, &record, 1, &n) && n == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            record.Event.KeyEvent.uChar.UnicodeChar != 0)
            return true;
        ::ReadConsoleInputW(in, &record, 1, &n);
    }
    return false;
}

}  // namespace

void wakeInputWait() { ::SetEvent(wake()); }
void resetInputWait() { ::ResetEvent(wake()); }

void waitForInput() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!wake() || in == nullptr || in == INVALID_HANDLE_VALUE) return;
    switch (::GetFileType(in)) {
    case FILE_TYPE_CHAR: {
        DWORD mode;
        if (!::GetConsoleMode(in, &mode)) return;  // a character device such as NUL
        const HANDLE both[2] = {in, wake()};
        while (!consoleHasCharacter(in))
            if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) return;
        return;
    }
    case FILE_TYPE_PIPE:
        // A pipe's handle cannot be waited on: look at it between short waits.
        for (;;) {
            DWORD available = 0;
            if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0) return;
            if (::WaitForSingleObject(wake(), 50) == WAIT_OBJECT_0) return;
        }
    default:
        return;  // a file is always ready
    }
}

}  // namespace rd::platform
