#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rd::text {

// Removes leading and trailing characters up to U+0020 (blanks and controls).
std::string trim(const std::string& s);
std::string trimLeft(const std::string& s);
std::string trimRight(const std::string& s);
// The first `n` characters (code points) of a UTF-8 text.
std::string left(const std::string& s, std::size_t n);
std::size_t length(const std::string& s);  // in characters
// Upper/lower case for ASCII and the Latin-1 letters (accented ones included).
std::string upper(const std::string& s);
// upper(a) == upper(b), without building either copy when both are ASCII
// (names of columns and parameters, compared for every row).
bool sameUpper(std::string_view a, std::string_view b);
std::string lower(const std::string& s);
std::string replaceAll(std::string s, const std::string& from, const std::string& to);
std::string digitsOnly(const std::string& s);
std::string leftPad(const std::string& s, std::size_t width, char fill);

// General number form with up to 15 significant digits and a decimal comma ("2,5", "10", "1E25").
std::string formatGeneral(double v);
// A number written with a decimal comma (a dot is also accepted when no comma
// is present). A text beyond the range of a double is no number.
std::optional<double> parseNumber(const std::string& s);
// A whole decimal number, optional sign, nothing else (blanks around allowed).
std::optional<long long> parseInteger(const std::string& s);
// The same within the 32 bits of the window's integer edits and of the
// databases' integer columns; a longer number is none.
std::optional<int> parseInt32(const std::string& s);

// A text that is longer than `width` keeps only its digits, then is cut to `width`.
// For documents and postal codes written with punctuation.
std::string fitDigits(const std::string& s, std::size_t width);

}  // namespace rd::text
