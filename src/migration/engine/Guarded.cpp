#include "migration/engine/Guarded.h"

#include "migration/engine/MigrationLog.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

namespace rd {

bool runGuarded(Context& ctx, const std::string& logName, const std::string& errorText,
                const std::function<void()>& body, bool rollback) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (rollback) {
            try {
                ctx.target.rollback();
            } catch (const std::exception&) {
                // The original failure is what the person needs to see.
            }
        }
        ctx.log.GravarLog(logName, "Erro ao executar");
        ctx.ui.message(errorText + message);
        ++ctx.failures;
        return false;
    }
}

}  // namespace rd
