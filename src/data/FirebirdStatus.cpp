#include "FirebirdStatus.h"

#include "DbError.h"
#include "Win1252.h"

namespace rd::firebird {

std::string message(const ISC_STATUS* status) {
    std::string text;
    const ISC_STATUS* cursor = status;
    char line[1024];
    // Names from statements come in the connection's WIN1252, file names in
    // UTF-8 as they were given: each line as what it is.
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty()) text += '\n';
        text += win1252::utf8OrWin1252(line);
    }
    if (text.empty()) text = "Firebird error " + std::to_string(status[1]);
    return text;
}

void check(const ISC_STATUS* status) {
    if (status[0] != 1 || status[1] == 0) return;
    char state[6] = {};
    fb_sqlstate(state, status);
    throw DbError(message(status), std::string(state));
}

}  // namespace rd::firebird
