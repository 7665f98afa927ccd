/*
 * Runs one server call under the loading banner and closes the banner on both the normal and the
 * exception path.
 */
#include "migration/engine/CarregarDados.h"

#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

namespace rd {
namespace {

// `passo` must return a value, since its result is held while the banner closes.
template <typename F>
auto sobAviso(Context& ctx, F&& passo) {
    ctx.ui.MostrarAviso("Carregando dados...");
    try {
        auto resultado = passo();
        ctx.ui.FecharAviso();
        return resultado;
    } catch (...) {
        ctx.ui.FecharAviso();
        throw;
    }
}

}  // namespace

ResultSet CarregarDados(Context& ctx, const std::string& sql, const Params& params) {
    return sobAviso(ctx, [&] { return ctx.source.query(sql, params); });
}

void ExecutarComAviso(Context& ctx, const std::string& sql) {
    sobAviso(ctx, [&] { return ctx.target.exec(sql); });
}

}  // namespace rd
