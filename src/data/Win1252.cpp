/*
 * Converts between Windows-1252 bytes and UTF-8 and tells whether bytes are valid UTF-8. Both
 * directions share the table kHigh, read by index on the way to UTF-8 and searched by value on the
 * way back, so every byte survives the round trip: 0x80 becomes U+20AC (E2 82 AC) and returns as
 * 0x80. Conversion reports no errors: what has no place in the code page turns into '?'.
 */
#include "Win1252.h"

#include <cstdint>

namespace rd::win1252 {
namespace {

// Code points of bytes 0x80..0x9F; the five undefined bytes keep their C1 value.
const char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are the longest form needed, as the table and the bytes above it stay below U+10000.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string toUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Unsigned, so that bytes from 0x80 up do not turn negative and pass as ASCII.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0xA0) {
            appendUtf8(out, kHigh[c - 0x80]);
        } else {
            // From 0xA0 up the byte is its own code point: 0xE9 is U+00E9, written C3 A9.
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string sourceText(const std::string& bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    // Done while each byte is still one character, so dropping one cannot split a sequence.
    for (char c : bytes)
        if (c != '\0') kept += c;
    return toUtf8(kept);
}

std::string fromUtf8(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++p;
            continue;
        }
        char32_t cp = 0;
        int extra = 0;
        if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out += '?'; ++p; continue; }
        // A sequence cut short by the end stands for one character; what
        // follows its first byte is read again on its own.
        if (end - p <= extra) { out += '?'; ++p; continue; }
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Only the first byte is given up; the next is read afresh, so a good character after a
        // broken sequence is kept.
        if (!ok) { out += '?'; ++p; continue; }
        p += extra + 1;
        if (cp >= 0xA0 && cp <= 0xFF) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        // U+0080 to U+009F come here too: U+0081 is in the table and returns as 0x81, U+0080 is
        // not and becomes '?'.
        for (int i = 0; i < 32; ++i) {
            if (kHigh[i] == cp) { mapped = static_cast<char>(0x80 + i); break; }
        }
        out += mapped;
    }
    return out;
}

bool isValidUtf8(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        // `min` is the smallest code point that needs this length; a smaller one is an overlong
        // form, as C0 80 is for 0.
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
        else return false;
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Also refuses surrogates (ED A0 80 is U+D800) and values past the end of Unicode (F4 90
        // 80 80 is 0x110000).
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

// Decides for the text as a whole: one bad byte makes every byte read as Windows-1252, so C3 A9 E9
// becomes "Ã©é", while C3 A9 alone stays "é".
std::string utf8OrWin1252(const std::string& bytes) { return isValidUtf8(bytes) ? bytes : toUtf8(bytes); }

}  // namespace rd::win1252
