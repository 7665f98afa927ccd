/*
 * Turns source values into what a target column can hold, by cutting, trimming, keeping digits or
 * passing NULL on. The OrNull forms test for NULL first and leave the rest to their plain
 * counterparts.
 */
#include "migration/engine/ValueRules.h"

#include "migration/engine/Steps.h"
#include "data/Text.h"

namespace rd::rules {

Value asRead(const Value& v, std::size_t width) { return text::left(v.asText(), width); }

// Trimming comes first so that leading spaces use up no width: "  ABCDE" at width 3 gives "ABC",
// where cutting first would leave "A".
Value trimmed(const Value& v, std::size_t width) { return text::left(text::trim(v.asText()), width); }

Value asReadOrNull(const Value& v, std::size_t width) { return v.isNull() ? Value() : asRead(v, width); }

Value trimmedOrNull(const Value& v, std::size_t width) { return v.isNull() ? Value() : trimmed(v, width); }

Value cut(const Value& v, std::size_t width) {
    return v.type() == ValueType::Text ? Value(text::left(v.asText(), width)) : v;
}

Value document(const Value& v, std::size_t width) { return text::fitDigits(v.asText(), width); }

Value documentOrNull(const Value& v, std::size_t width) { return v.isNull() ? Value() : document(v, width); }

std::string cepWithZeros(const std::string& cep) {
    // "1310100" becomes "01310100", while an empty text, one with a dash or one of 8 characters
    // stays as it is.
    if (!cep.empty() && text::length(cep) < 8 && text::digitsOnly(cep) == cep) return text::leftPad(cep, 8, '0');
    return cep;
}

Value cep(const Value& v) {
    // An integer column drops leading zeros, and a text column keeps the dash.
    std::string digitos = text::digitsOnly(v.type() == ValueType::Int ? std::to_string(v.asInt()) : v.asText());
    if (digitos.empty()) return Value();
    // Padding works on the left and cutting on the right, so a nine-digit "301300101" gives
    // "30130010".
    return text::left(text::leftPad(digitos, 8, '0'), 8);
}

Value siglaUF(const Value& uf) { return SiglaUFValida(uf) ? asRead(uf, 2) : Value(); }

Value intOrNull(const Value& v) { return v.isNull() ? Value() : Value(static_cast<long long>(v.asInt())); }

}  // namespace rd::rules
