#pragma once

#include <string>

namespace rd::win1252 {

// Windows-1252 bytes to UTF-8 (the five undefined bytes map to U+0081 etc. as C1 controls).
std::string toUtf8(const std::string& bytes);
// A text read from the source: Windows-1252 to UTF-8 with every NUL dropped
// (the target takes none, and a C string would end at it).
std::string sourceText(const std::string& bytes);
// UTF-8 to Windows-1252; a character outside the code page becomes '?'.
std::string fromUtf8(const std::string& utf8);
// True when the bytes form valid UTF-8 (shortest forms, no surrogates).
bool isValidUtf8(const std::string& bytes);
// A valid UTF-8 text as it is; any other bytes read as Windows-1252.
std::string utf8OrWin1252(const std::string& bytes);

}  // namespace rd::win1252
