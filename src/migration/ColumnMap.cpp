/*
 * Builds the insert text with one column per line; columns A and B give the markers :A and :B in
 * the same order.
 */
#include "ColumnMap.h"

namespace rd {

std::string insertText(const std::string& table, const std::vector<std::string>& columns) {
    std::string names, markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const char* sep = i == 0 ? "\n  " : ",\n  ";
        names += sep + columns[i];
        markers += sep + (":" + columns[i]);
    }
    return "insert into " + table + " (" + names + "\n) values (" + markers + "\n)";
}

}  // namespace rd
