#pragma once

#include "Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace rd {

class ResultSet;

// One row of a result, with fields found by column name regardless of case.
class Row {
public:
    Row(const ResultSet* rs, std::size_t index) : rs_(rs), index_(index) {}
    const Value& operator[](std::string_view column) const;  // throws DbError for an unknown column
    const Value& at(std::size_t column) const;
    bool has(std::string_view column) const;
    std::size_t index() const { return index_; }

private:
    const ResultSet* rs_;
    std::size_t index_;
};

// A fully fetched result (the row count is known, as the migrations need it).
class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(std::vector<std::string> columns);

    const std::vector<std::string>& columns() const { return columns_; }
    int columnIndex(std::string_view name) const;  // -1 when absent
    // For reading many rows by position: throws DbError as Row's [] does.
    std::size_t column(std::string_view name) const;
    std::size_t rowCount() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    Row row(std::size_t i) const { return Row(this, i); }
    Row first() const { return row(0); }  // caller checks empty()
    const Value& value(std::size_t row, std::size_t column) const { return rows_[row][column]; }

    void addRow(std::vector<Value> values) { rows_.push_back(std::move(values)); }

    class Iterator {
    public:
        Iterator(const ResultSet* rs, std::size_t i) : rs_(rs), i_(i) {}
        Row operator*() const { return Row(rs_, i_); }
        Iterator& operator++() { ++i_; return *this; }
        bool operator!=(const Iterator& o) const { return i_ != o.i_; }
    private:
        const ResultSet* rs_;
        std::size_t i_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, rows_.size()); }

private:
    std::vector<std::string> columns_;
    std::vector<std::string> keys_;  // upper-case column names, for lookups by name
    std::vector<std::vector<Value>> rows_;
};

}  // namespace rd
