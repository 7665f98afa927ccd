#pragma once

#include "Value.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace rd {

// Parameter values for a statement with :NAME markers. Either named
// (matched case-insensitively) or positional (in the order the distinct
// names first appear in the statement text).
class Params {
public:
    Params() = default;
    Params(std::initializer_list<std::pair<std::string, Value>> named) : named_(named) {}

    static Params positional(std::vector<Value> values) {
        Params p;
        p.positional_ = std::move(values);
        return p;
    }

    void set(const std::string& name, Value v);
    bool empty() const { return named_.empty() && positional_.empty(); }
    bool isPositional() const { return !positional_.empty(); }

    const std::vector<std::pair<std::string, Value>>& named() const { return named_; }
    const std::vector<Value>& positionalValues() const { return positional_; }

    // Values in the order of `names` (the statement's distinct parameter
    // names); throws DbError when a name has no value.
    std::vector<Value> resolve(const std::vector<std::string>& names) const;

private:
    std::vector<std::pair<std::string, Value>> named_;
    std::vector<Value> positional_;
};

// A statement text with its :NAME markers found. Markers inside quoted
// literals, quoted identifiers and comments, and "::" casts, are not markers.
struct ParsedStatement {
    std::vector<std::string> names;       // distinct names, in first-appearance order
    std::vector<std::size_t> occurrences; // index into names for each marker, in text order
    std::string text;                     // the text with each marker replaced by `placeholder(i)`
};

// placeholder: gives the text that replaces the marker of the i-th distinct name (0-based)
// for PostgreSQL ("$1") or every occurrence ("?") for Firebird.
enum class Placeholder { Dollar, Question };
ParsedStatement parseNamedParameters(const std::string& sql, Placeholder style);

}  // namespace rd
