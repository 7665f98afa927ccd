/*
 * Splits SQL text with :NAME markers into driver-ready text plus a list of distinct names, and
 * puts the supplied values in the order of that list. The parser's names go to resolve, which
 * returns one value per distinct name. A caller using "?" must then repeat those values by
 * following occurrences, since each mark there takes its own value.
 */
#include "Params.h"

#include "DbError.h"
#include "Text.h"

#include <cctype>

namespace rd {

// A name already present in any case keeps its position and first spelling; only its value
// changes.
void Params::set(const std::string& name, Value v) {
    for (auto& [n, value] : named_) {
        if (text::sameUpper(n, name)) {
            value = std::move(v);
            return;
        }
    }
    named_.emplace_back(name, std::move(v));
}

std::vector<Value> Params::resolve(const std::vector<std::string>& names) const {
    if (isPositional()) {
        // Surplus positional values are ignored; too few throw before anything is bound.
        if (positional_.size() < names.size())
            throw DbError("Parâmetros insuficientes: " + std::to_string(names.size()) + " esperados, " +
                          std::to_string(positional_.size()) + " dados");
        return std::vector<Value>(positional_.begin(), positional_.begin() + static_cast<long>(names.size()));
    }
    std::vector<Value> out;
    out.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        const Value* found = nullptr;
        // Parameters are mostly given in the order the statement names them.
        if (k < named_.size() && named_[k].first == name) found = &named_[k].second;
        // Runs only when the guess by position missed; the first match ignoring case wins.
        for (const auto& [n, value] : named_) {
            if (found) break;
            if (text::sameUpper(n, name)) {
                found = &value;
                break;
            }
        }
        if (!found) throw DbError("Parâmetro " + name + " não encontrado");
        out.push_back(*found);
    }
    return out;
}

namespace {

// The cast matters: a negative char, such as a UTF-8 byte, is undefined behaviour in isalpha.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// With Dollar, "a=:X or b=:y or c=:x" gives names {X, y}, occurrences {0, 1, 0} and text "a=$1 or
// b=$2 or c=$1".
ParsedStatement parseNamedParameters(const std::string& sql, Placeholder style) {
    ParsedStatement out;
    out.text.reserve(sql.size());
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Quoted literal or identifier; a doubled quote stays inside.
            std::size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote; an unterminated literal runs to the end of the text.
            j = j < n ? j + 1 : n;
            out.text.append(sql, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            std::size_t j = sql.find('\n', i);
            j = j == std::string::npos ? n : j;
            out.text.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            std::size_t j = sql.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            out.text.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            // Both colons are consumed together, or the second in "::int" would start a marker
            // named int.
            out.text += "::";
            i += 2;
        } else if (c == ':' && i + 1 < n && isNameStart(sql[i + 1])) {
            std::size_t j = i + 1;
            while (j < n && isNameChar(sql[j])) ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
            std::string key = text::upper(name);
            std::size_t index = out.names.size();
            for (std::size_t k = 0; k < out.names.size(); ++k) {
                if (text::upper(out.names[k]) == key) {
                    index = k;
                    break;
                }
            }
            // No earlier match left index at the size, so the new name lands exactly there.
            if (index == out.names.size()) out.names.push_back(name);
            out.occurrences.push_back(index);
            out.text += style == Placeholder::Dollar ? "$" + std::to_string(index + 1) : std::string("?");
            i = j;
        } else {
            // A colon with no name after it, as in ":=" or ":1", is copied as plain text.
            out.text += c;
            ++i;
        }
    }
    return out;
}

}  // namespace rd
