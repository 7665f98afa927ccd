#pragma once

#include "Value.h"

#include <string>

namespace rd {

// Rows as a JSON array of objects, for a statement that reads a whole block
// of rows from one bound parameter (jsonb_populate_recordset and the like).
// Each value goes as the JSON string of its parameter text, or null: the
// server reads it with its column type's own input, as it reads a parameter.
class JsonRows {
public:
    void beginRow();
    void field(const std::string& column, const Value& value);
    const std::string& text();
    bool empty() const { return rows_ == 0; }

private:
    void quoted(const std::string& s);
    std::string text_ = "[";
    long long rows_ = 0;
    bool firstField_ = true;
    bool closed_ = false;
};

}  // namespace rd
