#include "ResultSet.h"

#include "DbError.h"
#include "Text.h"

namespace rd {

ResultSet::ResultSet(std::vector<std::string> columns) : columns_(std::move(columns)) {
    keys_.reserve(columns_.size());
    for (const std::string& c : columns_) keys_.push_back(text::upper(c));
}

// Rows are read by column name many times each: the name is compared in
// place, without building its upper-case copy.
int ResultSet::columnIndex(std::string_view name) const {
    // Most names are written as the select spells them: a byte comparison
    // finds them before any case folding is tried.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (name == keys_[i]) return static_cast<int>(i);
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (text::sameUpper(name, keys_[i])) return static_cast<int>(i);
    return -1;
}

std::size_t ResultSet::column(std::string_view name) const {
    const int i = columnIndex(name);
    if (i < 0) throw DbError("Campo " + std::string(name) + " não encontrado");
    return static_cast<std::size_t>(i);
}

const Value& Row::operator[](std::string_view column) const { return rs_->value(index_, rs_->column(column)); }

// No range check happens here or in value().
const Value& Row::at(std::size_t column) const { return rs_->value(index_, column); }

bool Row::has(std::string_view column) const { return rs_->columnIndex(column) >= 0; }

}  // namespace rd
