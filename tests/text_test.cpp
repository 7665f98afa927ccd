/*
 * Checks the value and text helpers that the data layer rests on: number formatting and parsing,
 * UTF-8 trimming and case, code page conversion, and named SQL parameters. The tests need no
 * database and share no state, so they can run in any order. Expected texts are UTF-8 literals, so
 * the source must be saved and compiled as UTF-8.
 */
#include "data/DbError.h"
#include "data/Params.h"
#include "data/ResultSet.h"
#include "data/Text.h"
#include "data/Value.h"
#include "data/Win1252.h"

#include <gtest/gtest.h>

using namespace rd;

// Fifteen significant digits hide binary noise: 0.1 + 0.2 is 0.30000000000000004 as a double and
// still prints 0,3. The exponent form starts where the whole part needs a sixteenth digit (1e15)
// and below 0.00001.
TEST(Text, GeneralNumberFormWithFifteenDigitsAndDecimalComma) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{2.5, "2,5"},           {10, "10"},          {0, "0"},
                 {-0.125, "-0,125"},     {1e25, "1E25"},      {0.00001, "0,00001"},
                 {0.000001, "1E-6"},     {1.5e-7, "1,5E-7"},  {123456789012345, "123456789012345"},
                 {1e15, "1E15"},         {2.675 * 100, "267,5"}, {0.1 + 0.2, "0,3"},
                 {12345678.9, "12345678,9"}};
    for (const Case& c : cases) EXPECT_EQ(text::formatGeneral(c.v), c.text) << c.v;
    EXPECT_EQ(Value(2.5).asText(), "2,5");
    EXPECT_EQ(Value(Date{2024, 3, 1}).asText(), "01/03/2024");
}

TEST(Text, TrimAndCutByCharacters) {
    EXPECT_EQ(text::trim("\t  José \r\n"), "José");
    // The explicit length 4 keeps the leading NUL, which would otherwise end the string at once.
    EXPECT_EQ(text::trim(std::string("\0 a\x1f", 4)), "a");
    EXPECT_EQ(text::trim(" "), "");
    EXPECT_EQ(text::left("AÇÃO", 2), "AÇ");
    EXPECT_EQ(text::length("AÇÃO"), 4u);
    EXPECT_EQ(text::left("abc", 10), "abc");
    EXPECT_EQ(text::upper("ação é"), "AÇÃO É");
    EXPECT_EQ(text::lower("AÇÃO"), "ação");
    // A broken sequence at the end still counts as one character.
    EXPECT_EQ(text::length("a\xC3"), 2u);
}

// Names of columns and parameters compared as their upper cases are, without
// building them: ASCII in place, accented letters through upper().
TEST(Text, SameUpperAgreesWithUpper) {
    // "[" and "{" differ by the same bit as "A" and "a", so a comparison that merely ignored that
    // bit would wrongly match them.
    const char* names[] = {"CDFIL", "cdfil", "CdFil", "CDFIL2", "CDFI", "", "ação", "AÇÃO", "AÇãO", "acao",
                           "QUANTIDADEUNIDADEESTOQUE", "quantidadeunidadeestoque", "a_b", "A_B", "[", "{"};
    for (const char* a : names)
        for (const char* b : names)
            EXPECT_EQ(text::sameUpper(a, b), text::upper(a) == text::upper(b)) << a << " / " << b;
    // Rows and parameters found by any case of their names.
    ResultSet rs({"Codigo", "NOME_AÇÃO"});
    rs.addRow({Value(1), Value("x")});
    EXPECT_EQ(rs.first()["CODIGO"].asInt(), 1);
    EXPECT_EQ(rs.first()["nome_ação"].asText(), "x");
    EXPECT_FALSE(rs.first().has("CODIG"));
    Params p{{"Lote", Value(3)}};
    // Replaces the value held under "Lote" instead of adding a second entry, so resolving gives 4,
    // not 3.
    p.set("LOTE", Value(4));
    EXPECT_EQ(p.resolve({"lote"}), (std::vector<Value>{Value(4)}));
}

TEST(Text, NumbersFromTexts) {
    EXPECT_EQ(text::parseNumber("2,50"), 2.5);
    EXPECT_EQ(text::parseNumber("2.5"), 2.5);
    EXPECT_EQ(text::parseNumber(" -3 "), -3);
    EXPECT_FALSE(text::parseNumber("1,2,3"));
    EXPECT_FALSE(text::parseNumber("abc"));
    EXPECT_FALSE(text::parseNumber(""));
    EXPECT_EQ(text::parseInteger("54"), 54);
    EXPECT_FALSE(text::parseInteger("54x2"));
    // Twenty digits exceed 64 bits: the result is no value, not a wrapped or clamped one.
    EXPECT_FALSE(text::parseInteger("99999999999999999999"));
    EXPECT_THROW(Value("54x2").asInt(), ConversionError);
}

TEST(Text, DocumentsLongerThanTheirColumnKeepTheirDigits) {
    EXPECT_EQ(text::fitDigits("12.345.678/0001-95", 14), "12345678000195");
    EXPECT_EQ(text::fitDigits("12345678000195", 14), "12345678000195");
    EXPECT_EQ(text::fitDigits("01310-100", 8), "01310100");
    EXPECT_EQ(text::fitDigits("ABC", 8), "ABC");
    EXPECT_EQ(text::fitDigits("1234567890123456789", 14), "12345678901234");
    EXPECT_EQ(text::leftPad("1310100", 8, '0'), "01310100");
}

TEST(Win1252, RoundTripOfTheCodePage) {
    std::string all;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(win1252::fromUtf8(win1252::toUtf8(all)), all);
    EXPECT_EQ(win1252::toUtf8("\xC7\xE3o \x80"), "Ção €");
    EXPECT_EQ(win1252::fromUtf8("日本"), "??");
}

TEST(Params, NamedMarkersFoundOutsideLiteralsAndComments) {
    // The line comment hides :D only up to the newline, so :E_1 counts again. :C and :c share one
    // name, hence occurrences 0, 0, 1 as indexes into names.
    ParsedStatement p = parseNamedParameters(
        "select ':A', \"x:y\", a::int /* :B */ from t where c = :C and d = :c -- :D\n and e = :E_1", Placeholder::Dollar);
    EXPECT_EQ(p.names, (std::vector<std::string>{"C", "E_1"}));
    EXPECT_EQ(p.occurrences, (std::vector<std::size_t>{0, 0, 1}));
    EXPECT_NE(p.text.find("c = $1 and d = $1"), std::string::npos) << p.text;
    // A plain ? carries no number, so occurrences alone tells that the third marker takes the
    // first value again.
    ParsedStatement q = parseNamedParameters("x = :A or y = :B or z = :A", Placeholder::Question);
    EXPECT_EQ(q.text, "x = ? or y = ? or z = ?");
    EXPECT_EQ(q.occurrences, (std::vector<std::size_t>{0, 1, 0}));
    // Values follow the order of the names asked for, not the order of insertion.
    EXPECT_EQ(Params({{"a", 1}, {"B", 2}}).resolve({"B", "A"}), (std::vector<Value>{2, 1}));
}
