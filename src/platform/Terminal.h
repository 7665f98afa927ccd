#pragma once

#include <cstddef>

namespace rd::platform {

// The width of the terminal standard error goes to; 80 when it is none.
std::size_t terminalColumns();
// The keys that end a terminal's input: "Ctrl+D", on Windows "Ctrl+Z".
const char* endOfInputKey();
// Makes the console show and read the program's UTF-8 texts as they are
// (Windows consoles start in an old code page); nothing elsewhere.
void useUtf8Console();

}  // namespace rd::platform
