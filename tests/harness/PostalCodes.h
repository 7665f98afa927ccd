#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rd::test {

// Postal codes as real shops' sources hold them, and what the target keeps.
struct PostalCodeCase {
    std::optional<std::string> source;  // nullopt: NULL
    std::optional<std::string> target;  // nullopt: NULL
};

inline const std::vector<PostalCodeCase>& postalCodeCases() {
    static const std::vector<PostalCodeCase> cases = {
        {"30130-010", "30130010"},  // punctuated
        {"1310100", "01310100"},    // an integer that lost its leading zero
        {"01310100", "01310100"},
        {"123", "00000123"},        // short
        {"S/N", std::nullopt},      // no digit
        {std::nullopt, std::nullopt},
    };
    return cases;
}

// The case's source value as an SQL literal.
inline std::string sqlLiteral(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "NULL"; }

}  // namespace rd::test
