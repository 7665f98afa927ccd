/*
 * Runs a source query behind a loading notice that is closed on success and on failure alike; the
 * exception is rethrown unchanged.
 */
#include "CarregarDados.h"

#include "../data/SourceConnection.h"
#include "../data/UserInterface.h"

namespace rd {

ResultSet CarregarDados(Context& ctx, const std::string& sql, const Params& params) {
    ctx.ui.MostrarAviso("Carregando dados...");
    try {
        ResultSet rs = ctx.source.query(sql, params);
        ctx.ui.FecharAviso();
        return rs;
    } catch (...) {
        ctx.ui.FecharAviso();
        throw;
    }
}

}  // namespace rd
