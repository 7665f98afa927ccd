/*
 * Checks the rules that shape source values for the target's columns: postal codes, texts cut to a
 * width and document numbers. The rules are plain functions from value to value; the cases show
 * which of them keep null, which turn it into an empty text and which leave odd input as read.
 */
#include "migration/engine/ValueRules.h"

#include <gtest/gtest.h>

using namespace rd;

TEST(ValueRules, PostalCodesGetBackTheirLeadingZerosOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1310100", "01310100"},  // went through an integer
        {"7", "00000007"},
        {"30130000", "30130000"},
        {"", ""},                  // no code stays no code
        {"1310-10", "1310-10"},    // not all digits: as read
        {"-1310", "-1310"},
        {"131010٣", "131010٣"},    // a digit of another script is no digit here
        {"123456789", "123456789"},
    };
    for (const Case& c : cases) EXPECT_EQ(rules::cepWithZeros(c.in), c.out) << c.in;
}

// Unlike cepWithZeros, this rule drops everything but digits, then pads or cuts to eight; without
// a digit the result is null, not "00000000".
TEST(ValueRules, PostalCodesKeepTheirDigitsPaddedToEight) {
    struct Case {
        Value in;
        Value out;
    } cases[] = {
        {Value("30130-010"), Value("30130010")},
        {Value(1310100LL), Value("01310100")},
        {Value("1310100"), Value("01310100")},
        {Value(" 01310-100 "), Value("01310100")},
        {Value("CEP 30.130-010"), Value("30130010")},
        {Value("123456789"), Value("12345678")},  // longer than the column
        {Value("S/N"), Value()},
        {Value(""), Value()},
        {Value(), Value()},
    };
    for (const Case& c : cases) EXPECT_EQ(rules::cep(c.in), c.out) << c.in.asText();
}

TEST(ValueRules, TextsCutByCharactersOtherValuesAsTheyAre) {
    EXPECT_EQ(rules::cut(Value("AÇÃO"), 3), Value("AÇÃ"));
    EXPECT_EQ(rules::cut(Value("AB"), 3), Value("AB"));
    EXPECT_TRUE(rules::cut(Value(), 3).isNull());
    // The width applies to texts only: a number cut to three characters would be another number.
    EXPECT_EQ(rules::cut(Value(123456.5), 3), Value(123456.5));
    EXPECT_EQ(rules::cut(Value(Date{2024, 2, 29}), 3), Value(Date{2024, 2, 29}));

    EXPECT_EQ(rules::asRead(Value(), 3), Value(""));
    // Trimming comes before the cut, so a blank inside the text may end up last: "ÇÃO É" cut to
    // four is "ÇÃO ".
    EXPECT_EQ(rules::trimmed(Value("  ÇÃO É "), 4), Value("ÇÃO "));
    EXPECT_TRUE(rules::trimmedOrNull(Value(), 4).isNull());

    EXPECT_EQ(rules::document(Value("12.345.678/0001-95"), 14), Value("12345678000195"));
    EXPECT_EQ(rules::document(Value(), 14), Value(""));
    EXPECT_TRUE(rules::documentOrNull(Value(), 14).isNull());
    EXPECT_EQ(rules::documentOrNull(Value("0123-4"), 8), Value("0123-4"));  // fits: kept as read
}
