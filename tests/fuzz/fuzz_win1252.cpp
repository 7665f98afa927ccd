// The Windows-1252 conversions between the source, Config.Ini and the
// program's UTF-8 texts.

#include "FuzzCheck.h"

#include "data/Text.h"
#include "data/Win1252.h"

#include <cstddef>
#include <cstdint>
#include <string>

using rd::fuzz::shown;
namespace w = rd::win1252;

namespace {

// ASCII bytes other than '?', in order: what no conversion may lose.
std::string plainAscii(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (c < 0x80 && c != '?') out += static_cast<char>(c);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Code-page bytes: every byte comes back, through valid UTF-8.
    const std::string utf8 = w::toUtf8(bytes);
    RD_FUZZ_CHECK(w::isValidUtf8(utf8), shown(bytes));
    RD_FUZZ_CHECK(rd::text::length(utf8) == bytes.size(), shown(bytes));
    RD_FUZZ_CHECK(w::fromUtf8(utf8) == bytes, shown(bytes) + " -> " + shown(w::fromUtf8(utf8)));

    // A source text: the same without its NULs.
    std::string withoutNul;
    for (char c : bytes)
        if (c != '\0') withoutNul += c;
    RD_FUZZ_CHECK(w::sourceText(bytes) == w::toUtf8(withoutNul), shown(bytes));

    // The same bytes taken as UTF-8: one byte per character, '?' for the
    // characters the code page lacks, and no plain character lost even when
    // the bytes are not UTF-8 at all.
    const std::string ansi = w::fromUtf8(bytes);
    RD_FUZZ_CHECK(ansi.size() <= bytes.size(), shown(bytes));
    RD_FUZZ_CHECK(plainAscii(ansi) == plainAscii(bytes), shown(bytes) + " -> " + shown(ansi));
    if (w::isValidUtf8(bytes)) {
        RD_FUZZ_CHECK(ansi.size() == rd::text::length(bytes), shown(bytes) + " -> " + shown(ansi));
        // Back to UTF-8 it is the text again wherever the code page had the character.
        const std::string back = w::toUtf8(ansi);
        RD_FUZZ_CHECK(rd::text::length(back) == rd::text::length(bytes), shown(bytes));
        RD_FUZZ_CHECK(w::fromUtf8(back) == ansi, shown(bytes));
    }

    const std::string either = w::utf8OrWin1252(bytes);
    RD_FUZZ_CHECK(w::isValidUtf8(either), shown(bytes));
    RD_FUZZ_CHECK(w::isValidUtf8(bytes) ? either == bytes : either == utf8, shown(bytes));
    return 0;
}
