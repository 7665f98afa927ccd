/*
 * Asks standard error's terminal for its width; a reported width of 0 also falls back to 80.
 */
#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace rd::platform {

std::size_t terminalColumns() {
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

const char* endOfInputKey() { return "Ctrl+D"; }

void useUtf8Console() {}

}  // namespace rd::platform
