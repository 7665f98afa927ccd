#pragma once

#include "../data/Params.h"
#include "../data/Value.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rd {

// One target column and the rule that gives its value from the migration's
// input `In` (usually the source row plus the codes looked up for it).
template <typename In>
struct ColumnRule {
    const char* column;
    std::function<Value(const In&)> value;
};

// "insert into TABLE (C1, ...) values (:C1, ...)" over the given columns.
std::string insertText(const std::string& table, const std::vector<std::string>& columns);

// A target row written as a table of column rules: the insert text and its
// parameters come from the one table, so the two cannot drift apart. The
// rules are evaluated in table order.
template <typename In>
class ColumnMap {
public:
    ColumnMap(const std::string& table, std::vector<ColumnRule<In>> rules) : rules_(std::move(rules)) {
        std::vector<std::string> columns;
        columns.reserve(rules_.size());
        for (const ColumnRule<In>& r : rules_) columns.emplace_back(r.column);
        insert_ = insertText(table, columns);
    }

    // A constant text for the life of the program, so the server prepares it once.
    const std::string& insert() const { return insert_; }

    Params params(const In& in) const {
        std::vector<Value> values;
        values.reserve(rules_.size());
        for (const ColumnRule<In>& r : rules_) values.push_back(r.value(in));
        return Params::positional(std::move(values));
    }

private:
    std::vector<ColumnRule<In>> rules_;
    std::string insert_;
};

}  // namespace rd
