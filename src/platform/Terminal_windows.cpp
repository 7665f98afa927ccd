/*
 * Measures the console window and switches the console to UTF-8, keeping the earlier code pages so
 * they can be put back at normal exit.
 */
#include "platform/Terminal.h"

#include <cstdlib>
#include <windows.h>

namespace rd::platform {
namespace {

UINT outputPage = 0, inputPage = 0;

// The console is shared with the shell that started the program.
void restorePages() {
    // Zero means no page was read, so there is nothing to restore.
    if (outputPage) ::SetConsoleOutputCP(outputPage);
    if (inputPage) ::SetConsoleCP(inputPage);
}

}  // namespace

std::size_t terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
        // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return static_cast<std::size_t>(columns);
    }
    return 80;
}

const char* endOfInputKey() { return "Ctrl+Z"; }

void useUtf8Console() {
    outputPage = ::GetConsoleOutputCP();
    inputPage = ::GetConsoleCP();
    if (!outputPage && !inputPage) return;  // no console
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    std::atexit(restorePages);
}

}  // namespace rd::platform
