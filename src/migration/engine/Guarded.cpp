#include "migration/engine/Guarded.h"

#include "migration/engine/MigrationLog.h"
#include "data/ConnectionFailure.h"
#include "data/Interrupt.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

namespace rd {
namespace {

// A server's message spans lines; in the log it takes one.
std::string oneLine(const std::string& message) {
    std::string out;
    for (char c : message) {
        bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The first failure of a server in the run marks it told.
bool jaAvisado(Context& ctx, std::optional<Servidor> servidor) {
    if (!servidor) return false;
    bool& avisado = *servidor == Servidor::Destino ? ctx.destinoAvisado : ctx.origemAvisada;
    const bool antes = avisado;
    avisado = true;
    return antes;
}

}  // namespace

void avisarFalha(Context& ctx, const std::string& errorText, const std::exception& e) {
    if (!jaAvisado(ctx, servidorDaFalha(e))) ctx.ui.message(errorText + textoDaFalha(e));
}

bool runGuarded(Context& ctx, const std::string& logName, const std::string& errorText,
                const std::function<void()>& body, bool rollback) {
    ctx.novaArea();
    // Stopped at a row: what is still open is undone, the area says why,
    // and the run ends.
    const auto stopped = [&](interrupt::Interrupted& stop) {
        try {
            ctx.target.rollback();
        } catch (const std::exception&) {
        }
        ctx.novaArea();
        ctx.log.GravarLog(logName, "Interrompido pelo usuário");
        stop.logged = true;
    };
    try {
        // Joins the snapshot of the area when the engine opened one.
        const SourceConnection::Snapshot leitura(ctx.source);
        body();
        return true;
    } catch (interrupt::Interrupted& stop) {
        stopped(stop);
        throw;
    } catch (const std::exception& e) {
        // A statement that a stop cancelled fails as any other: it is the stop.
        if (interrupt::pending()) {
            try {
                interrupt::throwIfRequested();
            } catch (interrupt::Interrupted& stop) {
                stopped(stop);
                throw;
            }
        }
        std::string message = e.what();
        std::string shown = textoDaFalha(e);
        std::optional<Servidor> perdido = servidorDaFalha(e);
        // A statement sent before this failure and refused is the earlier
        // failure, and the one a row-by-row walk would have stopped at.
        try {
            ctx.target.sync();
        } catch (const std::exception& earlier) {
            message = earlier.what();
            shown = textoDaFalha(earlier);
            perdido = servidorDaFalha(earlier);
        }
        ctx.novaArea();
        // The original failure is what the person sees; a rollback that
        // fails after it (the connection went away) is kept in the log.
        std::string entry = "Erro ao executar";
        if (rollback) {
            try {
                ctx.target.rollback();
            } catch (const std::exception& failed) {
                entry += "\r\nFalha ao desfazer a transação: " + oneLine(failed.what());
            }
        }
        ctx.log.GravarLog(logName, entry);
        ctx.registro.falhou(message);
        if (!jaAvisado(ctx, perdido)) ctx.ui.message(errorText + shown);
        ++ctx.failures;
        return false;
    }
}

bool runGuardedWithRepair(Context& ctx, const std::string& logName, const std::string& errorText,
                          const std::function<void()>& body, bool rollback, const std::function<void()>& repair) {
    bool ok = false;
    try {
        ok = runGuarded(ctx, logName, errorText, body, rollback);
    } catch (interrupt::Interrupted&) {
        try {
            repair();
        } catch (const std::exception&) {
            // The stop is what the person asked for and sees.
        }
        throw;
    }
    if (!ok) repair();
    return ok;
}

}  // namespace rd
