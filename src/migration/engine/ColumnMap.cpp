/*
 * Builds the names and the values in one pass, so both lists keep the same order.
 */
#include "migration/engine/ColumnMap.h"

namespace rd {

std::string insertText(const std::string& table, const std::vector<InsertColumn>& columns) {
    std::string names, values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Only later items carry a comma: A and B give "\n  A,\n  B".
        const char* sep = i == 0 ? "\n  " : ",\n  ";
        names += sep + columns[i].name;
        values += sep + columns[i].value;
    }
    return "insert into " + table + " (" + names + "\n) values (" + values + "\n)";
}

}  // namespace rd
