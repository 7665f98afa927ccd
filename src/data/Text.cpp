/*
 * Works on UTF-8 held in byte strings. Character-wise work goes through one decoder: case mapping
 * decodes a character, maps it and encodes it again only if it changed, while counting and cutting
 * just step over whole characters. Trimming, digit filtering and number parsing look at single
 * bytes, which is enough because the bytes they search for are ASCII and no byte of a multi-byte
 * character is below 0x80. Number parsers trim first and return an empty optional for text they
 * refuse. The functions share no state, so they can be called in any order.
 */
#include "Text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rd::text {
namespace {

bool isBlank(unsigned char c) { return c <= 0x20; }

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid bytes read as themselves.
char32_t decode(const std::string& s, std::size_t& i) {
    // The lead byte tells how many bytes follow; -1 marks a byte that can't start a character. A
    // sequence running past the end of the text is taken one byte at a time, so s is not read
    // beyond its size.
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra <= 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return c;
    }
    char32_t cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed here, so the next one is read afresh: C3 41 gives 0xC3,
        // then 'A'.
        if ((n & 0xC0) != 0x80) { ++i; return c; }
        cp = (cp << 6) | (n & 0x3F);
    }
    i += extra + 1;
    return cp;
}

void encode(std::string& out, char32_t cp) {
    // Shortest form by range: 0xE9 becomes C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

template <typename F>
std::string mapChars(const std::string& s, F f) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        char32_t cp = decode(s, i);
        char32_t m = f(cp);
        // Copying the source bytes keeps an invalid byte as it was; encoding its value would turn
        // it into a two-byte character.
        if (m == cp) out.append(s, start, i - start);
        else encode(out, m);
    }
    return out;
}

}  // namespace

std::string trimLeft(const std::string& s) {
    std::size_t b = 0;
    while (b < s.size() && isBlank(static_cast<unsigned char>(s[b]))) ++b;
    return s.substr(b);
}

std::string trimRight(const std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && isBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(0, e);
}

std::string trim(const std::string& s) { return trimRight(trimLeft(s)); }

std::string left(const std::string& s, std::size_t n) {
    std::size_t i = 0, count = 0;
    // i stops on a character boundary, so the cut can't split a sequence; a shorter text comes
    // back whole.
    while (i < s.size() && count < n) {
        decode(s, i);
        ++count;
    }
    return s.substr(0, i);
}

std::size_t length(const std::string& s) {
    std::size_t i = 0, count = 0;
    while (i < s.size()) {
        decode(s, i);
        ++count;
    }
    return count;
}

std::string upper(const std::string& s) {
    return mapChars(s, [](char32_t c) -> char32_t {
        if (c >= 'a' && c <= 'z') return c - 32;
        // 0xF7 is the division sign, whose counterpart 32 below is the multiplication sign, not a
        // letter. 0xFF stays as it is, since its capital lies outside Latin-1.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
        return c;
    });
}

bool sameUpper(std::string_view a, std::string_view b) {
    // Different sizes rule out equality only for ASCII: a lone byte E9 and the pair C3 A9 both
    // become C3 89 in upper().
    if (a.size() != b.size()) {
        bool ascii = true;
        for (char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        for (char c : b) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) return false;
        return upper(std::string(a)) == upper(std::string(b));
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (static_cast<unsigned char>(x) >= 0x80 || static_cast<unsigned char>(y) >= 0x80)
            return upper(std::string(a)) == upper(std::string(b));
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string lower(const std::string& s) {
    return mapChars(s, [](char32_t c) -> char32_t {
        if (c >= 'A' && c <= 'Z') return c + 32;
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
        return c;
    });
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // An empty pattern matches at every position, so the loop below would not end.
    if (from.empty()) return s;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Skips the inserted text, so replacing "a" by "aa" ends.
        pos += to.size();
    }
    return s;
}

std::string digitsOnly(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

std::string leftPad(const std::string& s, std::size_t width, char fill) {
    std::size_t n = length(s);
    // Width counts characters, not bytes, and a longer text is not cut: "7" to width 3 with '0'
    // gives "007".
    if (n >= width) return s;
    return std::string(width - n, fill) + s;
}

std::string formatGeneral(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) return "0";
    char buf[64];
    // One digit before the point and 14 after make the 15 significant digits. Rounding happens
    // here, so the exponent read below already reflects it: 999999999999999.9 becomes 1E15.
    std::snprintf(buf, sizeof buf, "%.14e", v);
    // buf: [-]d.dddddddddddddde[+-]XX
    std::string s(buf);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    std::size_t epos = s.find('e');
    int exponent = std::atoi(s.c_str() + epos + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out;
    // Plain notation covers exponents -5 to 14: 0.00001 gives "0,00001", 0.000001 gives "1E-6".
    if (exponent >= 15 || exponent < -5) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "," + digits.substr(1);
        out += "E";
        if (exponent < 0) out += "-";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        // For 0.05 the digits are "5" and the exponent -2, so one zero goes in between: "0,05".
        out = "0," + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
        // Zeros stripped from the digits are put back up to the units place: 10 has digits "1" and
        // intLen 2.
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0');
        } else {
            out = digits.substr(0, intLen) + "," + digits.substr(intLen);
        }
    }
    return negative ? "-" + out : out;
}

std::optional<double> parseNumber(const std::string& raw) {
    std::string s = trim(raw);
    if (s.empty()) return std::nullopt;
    bool hasComma = s.find(',') != std::string::npos;
    std::string normalized;
    int separators = 0;
    for (char c : s) {
        // Once a comma is present a dot is refused, so "1.234,5" is no number; neither is
        // "1.234.567", with its two separators.
        if (c == ',' || (c == '.' && !hasComma)) {
            if (++separators > 1) return std::nullopt;
            normalized += '.';
        } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E') {
            normalized += c;
        } else {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    double v = std::strtod(normalized.c_str(), &end);
    // Refuses text strtod can't use to its end, such as "1-2" or a lone comma, and overflow such
    // as "1e999".
    if (end == normalized.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> parseInteger(const std::string& raw) {
    std::string s = trim(raw);
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') i = 1;
    if (i == s.size()) return std::nullopt;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    // strtoll sets errno only on failure, so an old ERANGE would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

std::optional<int> parseInt32(const std::string& raw) {
    const std::optional<long long> v = parseInteger(raw);
    // The range check must precede the cast: 2147483648 fits a long long but not an int.
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

std::string fitDigits(const std::string& s, std::size_t width) {
    // Text that fits keeps its punctuation. With width 11, "123.456.789-00" has 14 characters and
    // becomes "12345678900"; an overlong text without digits becomes empty.
    if (length(s) <= width) return s;
    return left(digitsOnly(s), width);
}

}  // namespace rd::text
