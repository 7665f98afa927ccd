#pragma once

#include "data/Value.h"

#include <cstddef>
#include <string>

namespace rd::rules {

// Value rules the migrations share. Widths are target column widths, in
// characters.

// The text as read (a NULL source column reads as the empty text), cut.
Value asRead(const Value& v, std::size_t width);
// The text as read, trimmed, then cut.
Value trimmed(const Value& v, std::size_t width);
// NULL stays NULL; any other value as `asRead` or `trimmed` give it.
Value asReadOrNull(const Value& v, std::size_t width);
Value trimmedOrNull(const Value& v, std::size_t width);
// A value for a text column: a text is cut; NULL, a number or a date goes as it is.
Value cut(const Value& v, std::size_t width);

// A document number or postal code as read: when the text is longer than its
// column (punctuation, a dash) it keeps its digits only, and only what is
// still too long is cut, so the number stays a number.
Value document(const Value& v, std::size_t width);
// NULL stays NULL; any other value as `document` gives it.
Value documentOrNull(const Value& v, std::size_t width);

// A postal code that went through an integer in the source statement lost
// its leading zeros; a shorter all-digit code gets them back.
std::string cepWithZeros(const std::string& cep);
// A postal code as the target keeps it: its digits, padded with leading
// zeros to 8 ("30130-010" and 1310100 give "30130010" and "01310100");
// NULL when it has no digit.
Value cep(const Value& v);

// The state code as read when the UF list accepts it; else NULL.
Value siglaUF(const Value& uf);

// An integer, or NULL for a NULL source column.
Value intOrNull(const Value& v);

}  // namespace rd::rules
