#pragma once

#include <string>

namespace rd {

// The UTF-8 form of a text. Texts inside the program are UTF-8 already (the
// source connection converts them from Windows-1252), so a valid UTF-8 text
// comes back unchanged; only bytes that are not UTF-8 are read as
// Windows-1252. Converting a UTF-8 text a second time would store every
// accented character doubly encoded.
std::string AnsiToUtf8(const std::string& texto);

}  // namespace rd
