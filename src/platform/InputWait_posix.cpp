/*
 * Waits on standard input and a pipe together, so a byte written to the pipe ends the wait. The
 * byte stays there until resetInputWait drains it, which is why later waits also return at once.
 */
#include "platform/InputWait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace rd::platform {
namespace {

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

}  // namespace

void wakeInputWait() {
    if (wake().fds[1] < 0) return;
    const char c = 1;
    // A full pipe makes this fail instead of block, and is already readable.
    [[maybe_unused]] ssize_t n = ::write(wake().fds[1], &c, 1);
}

void resetInputWait() {
    char buf[64];
    while (wake().fds[0] >= 0 && ::read(wake().fds[0], buf, sizeof buf) > 0) {
    }
}

void waitForInput() {
    if (wake().fds[0] < 0) return;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake().fds[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
}

}  // namespace rd::platform
