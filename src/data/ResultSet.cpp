/*
 * Finds result columns by name in any case, comparing upper-case keys built once at construction,
 * while each Row reads its values through a pointer to the ResultSet, which must outlive it.
 */
#include "ResultSet.h"

#include "DbError.h"
#include "Text.h"

namespace rd {

ResultSet::ResultSet(std::vector<std::string> columns) : columns_(std::move(columns)) {
    keys_.reserve(columns_.size());
    for (const std::string& c : columns_) keys_.push_back(text::upper(c));
}

int ResultSet::columnIndex(const std::string& name) const {
    const std::string wanted = text::upper(name);
    // Among repeated column names the first wins.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == wanted) return static_cast<int>(i);
    return -1;
}

const Value& Row::operator[](const std::string& column) const {
    int i = rs_->columnIndex(column);
    if (i < 0) throw DbError("Campo " + column + " não encontrado");
    return rs_->value(index_, static_cast<std::size_t>(i));
}

// No range check happens here or in value().
const Value& Row::at(std::size_t column) const { return rs_->value(index_, column); }

bool Row::has(const std::string& column) const { return rs_->columnIndex(column) >= 0; }

}  // namespace rd
