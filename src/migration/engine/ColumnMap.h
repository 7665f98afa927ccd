#pragma once

#include "data/Params.h"
#include "data/Text.h"
#include "data/Value.h"
#include "migration/engine/Requisitos.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rd {

// What the server puts in a column (a sequence's next value), written in the
// insert in place of a parameter.
struct ServerValue {
    const char* expression;
};

// One target column and the rule that gives its value from the migration's
// input `In` (usually the source row plus the codes looked up for it).
template <typename In>
struct ColumnRule {
    // A column without a rule is written as NULL.
    ColumnRule(const char* column) : column(column) {}
    ColumnRule(const char* column, std::function<Value(const In&)> rule) : column(column), value(std::move(rule)) {}
    // A text column of `width` characters: a longer text is cut to it, and
    // the pre-flight check holds the target's column to it.
    ColumnRule(const char* column, int width, std::function<Value(const In&)> rule)
        : column(column), value(std::move(rule)), width(width) {}
    ColumnRule(const char* column, ServerValue server) : column(column), serverExpression(server.expression) {}

    const char* column;
    std::function<Value(const In&)> value;
    int width = 0;
    const char* serverExpression = nullptr;
};

// One column of an insert and what stands for it in the values list.
struct InsertColumn {
    std::string name;
    std::string value;  // ":NAME" for a parameter, else an SQL expression
};

// "insert into TABLE (C1, ...) values (V1, ...)".
std::string insertText(const std::string& table, const std::vector<InsertColumn>& columns);

// A target row written as a table of column rules: the insert text and its
// parameters come from the one table, so the two cannot drift apart. The
// rules are evaluated in table order.
template <typename In>
class ColumnMap {
public:
    ColumnMap(const std::string& table, std::vector<ColumnRule<In>> rules) : table_(table), rules_(std::move(rules)) {
        std::vector<InsertColumn> columns;
        columns.reserve(rules_.size());
        for (const ColumnRule<In>& r : rules_)
            columns.push_back({r.column, r.serverExpression ? r.serverExpression : std::string(":") + r.column});
        insert_ = insertText(table, columns);
    }

    // A constant text for the life of the program, so the server prepares it once.
    const std::string& insert() const { return insert_; }

    Params params(const In& in) const {
        std::vector<Value> values;
        values.reserve(rules_.size());
        for (const ColumnRule<In>& r : rules_) {
            if (r.serverExpression) continue;
            Value v = r.value ? r.value(in) : Value();
            if (r.width > 0 && v.type() == ValueType::Text && v.asText().size() > static_cast<std::size_t>(r.width))
                v = Value(text::left(v.asText(), static_cast<std::size_t>(r.width)));
            values.push_back(std::move(v));
        }
        return Params::positional(std::move(values));
    }

    // The table and columns this map writes, with their widths, for the check.
    requisitos::Tabela tabela() const {
        std::string nome = table_;
        if (nome.rfind("data.", 0) == 0) nome = nome.substr(5);
        requisitos::Tabela t{nome, {}};
        for (const ColumnRule<In>& r : rules_) t.colunas.push_back({r.column, r.width});
        return t;
    }

private:
    std::string table_;
    std::vector<ColumnRule<In>> rules_;
    std::string insert_;
};

}  // namespace rd
