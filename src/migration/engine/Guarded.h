#pragma once

#include "migration/engine/Context.h"

#include <exception>
#include <functional>
#include <string>

namespace rd {

// The guarded body of a migration. Any error escaping `body` rolls the
// target back (unless `rollback` is false), writes the log entry
// (logName, "Erro ao executar"), shows `errorText` followed by the error's
// message, counts a failure and returns false.
// `errorText` carries its own separator, e.g. "ERRO AO IMPORTAR GRUPOS !\r".
bool runGuarded(Context& ctx, const std::string& logName, const std::string& errorText,
                const std::function<void()>& body, bool rollback = true);

// Shows `errorText` and what the person reads of `e` (a connection
// failure's message), unless a connection failure of the same server was
// already shown in this run.
void avisarFalha(Context& ctx, const std::string& errorText, const std::exception& e);

// runGuarded, then `repair` after a failure and also after a stop at a row,
// whose stored rows stay as a failure's do (say, a sequence moved past the
// codes written). A stop goes on afterwards whatever `repair` meets.
bool runGuardedWithRepair(Context& ctx, const std::string& logName, const std::string& errorText,
                          const std::function<void()>& body, bool rollback, const std::function<void()>& repair);

}  // namespace rd
