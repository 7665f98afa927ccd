#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rd::platform {

// The program keeps file names in UTF-8; these meet the system's own names.

// The folder of the running executable, ending in its separator.
std::string executableFolder();
// A UTF-8 file name as a path the system opens with the same characters.
std::filesystem::path pathOf(const std::string& utf8);
// The absolute form of a UTF-8 file name, in UTF-8.
std::string absolutePath(const std::string& utf8);
// The command line's arguments in UTF-8 (argv itself is in the system's
// code page on Windows).
std::vector<std::string> arguments(int argc, char** argv);
// Writes a whole file readable by its owner only (it may hold passwords);
// throws std::runtime_error naming the file.
void writePrivateFile(const std::string& utf8Path, const std::string& bytes);

}  // namespace rd::platform
