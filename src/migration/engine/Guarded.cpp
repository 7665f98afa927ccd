#include "migration/engine/Guarded.h"

#include "migration/engine/MigrationLog.h"
#include "data/Interrupt.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

namespace rd {

bool runGuarded(Context& ctx, const std::string& logName, const std::string& errorText,
                const std::function<void()>& body, bool rollback) {
    ctx.novaArea();
    try {
        body();
        return true;
    } catch (interrupt::Interrupted& stop) {
        // Stopped at a row: what is still open is undone, the area says why,
        // and the run ends.
        try {
            ctx.target.rollback();
        } catch (const std::exception&) {
        }
        ctx.novaArea();
        ctx.log.GravarLog(logName, "Interrompido pelo usuário");
        stop.logged = true;
        throw;
    } catch (const std::exception& e) {
        std::string message = e.what();
        // A statement sent before this failure and refused is the earlier
        // failure, and the one a row-by-row walk would have stopped at.
        try {
            ctx.target.sync();
        } catch (const std::exception& earlier) {
            message = earlier.what();
        }
        ctx.novaArea();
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
