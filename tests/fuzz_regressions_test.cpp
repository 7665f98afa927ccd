// Inputs the fuzzers in tests/fuzz found faulty, kept as plain unit tests so
// the ordinary build catches their return (each is in the fuzz corpus too).

#include "data/DbError.h"
#include "data/Text.h"
#include "data/Value.h"
#include "data/Win1252.h"
#include "migration/engine/Steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace w = rd::win1252;

TEST(FuzzRegression, ASequenceCutShortByTheEndKeepsWhatFollowsItsFirstByte) {
    // The lead byte of a 4- or 3-byte character swallowed the plain
    // characters after it when the text ended before the sequence did.
    EXPECT_EQ(w::fromUtf8("\xF0`"), "?`");
    EXPECT_EQ(w::fromUtf8("ab\xE0" "A"), "ab?A");
    EXPECT_EQ(w::fromUtf8("x\xE2\x82"), "x??");
    EXPECT_EQ(w::fromUtf8("A\xC3" "a\xC3\xA7\xF0"), "A?a\xE7?");
    // A whole character at the end is still one character.
    EXPECT_EQ(w::fromUtf8("fim \xE2\x82\xAC"), "fim \x80");
}

TEST(FuzzRegression, WhatCannotBeRoundedIsAConversionError) {
    const double inf = std::numeric_limits<double>::infinity();
    // The largest negative double: its 15-digit text overflows when read
    // back, and an infinity went to the target as the value.
    EXPECT_THROW(rd::Arredondar(-std::numeric_limits<double>::max(), 0, 0), rd::ConversionError);
    // Finite, but infinite once scaled to five places.
    EXPECT_THROW(rd::Arredondar(-1e304, 5, 0), rd::ConversionError);
    EXPECT_THROW(rd::Arredondar(1e304, 5, 1), rd::ConversionError);
    EXPECT_THROW(rd::Arredondar(std::nan(""), 5, 0), rd::ConversionError);
    EXPECT_THROW(rd::Arredondar(-inf, 2, 0), rd::ConversionError);
    // The error is the one any text that is no number gives.
    try {
        rd::Arredondar(-std::numeric_limits<double>::max(), 0, 0);
    } catch (const rd::ConversionError& e) {
        EXPECT_STREQ(e.what(), "'-1,79769313486232E308' não é um valor de ponto flutuante válido");
    }
    try {
        rd::Arredondar(inf, 0, 0);
    } catch (const rd::ConversionError& e) {
        EXPECT_STREQ(e.what(), "'INF' não é um valor de ponto flutuante válido");
    }
    // A text beyond a double's range is no number either, not an infinity.
    EXPECT_FALSE(rd::text::parseNumber("-1,79769313486232E308"));
    EXPECT_FALSE(rd::text::parseNumber("1E999"));
    EXPECT_THROW(rd::Value("1E999").asDouble(), rd::ConversionError);
    EXPECT_EQ(rd::text::parseNumber("1,79769313486231E308"), 1.79769313486231e308);
    // The largest values that still round are given back as they are.
    EXPECT_DOUBLE_EQ(rd::Arredondar(-1e300, 5, 0), -1e300);
    EXPECT_EQ(rd::Arredondar(1.7976931348623e308, 0, 0), 1.7976931348623e308);
}
