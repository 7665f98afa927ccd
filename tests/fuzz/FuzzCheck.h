#pragma once

// A broken property stops the fuzzer like a crash, with the values shown.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rd::fuzz {

inline std::string shown(const std::string& s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

#define RD_FUZZ_CHECK(cond, what) \
    do {                            \
        if (!(cond)) ::rd::fuzz::broken(std::string(#cond) + ": " + (what)); \
    } while (0)

}  // namespace rd::fuzz
