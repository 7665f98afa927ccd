/*
 * Builds a JSON array piece by piece: beginRow, then a field call per column, and text() at the
 * end.
 */
#include "JsonRows.h"

#include <cstdio>

namespace rd {

void JsonRows::beginRow() {
    // A row's brace is closed late, by the next row or by text().
    if (rows_ > 0) text_ += "},";
    text_ += '{';
    ++rows_;
    firstField_ = true;
}

void JsonRows::field(const std::string& column, const Value& value) {
    if (!firstField_) text_ += ',';
    firstField_ = false;
    quoted(column);
    text_ += ':';
    if (value.isNull()) text_ += "null";
    else quoted(value.sqlText());
}

const std::string& JsonRows::text() {
    if (!closed_) {
        // Without rows this gives "[]"; closed_ lets text() be called again without a second
        // bracket.
        text_ += rows_ > 0 ? "}]" : "]";
        closed_ = true;
    }
    return text_;
}

void JsonRows::quoted(const std::string& s) {
    text_ += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            text_ += buf;
        } else {
            text_ += static_cast<char>(c);
        }
    }
    text_ += '"';
}

}  // namespace rd
