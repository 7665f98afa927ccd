#include "migration/people/BuscasPessoa.h"

#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <exception>

namespace rd {

bool CodigosExistentes::contem(Context& ctx, long long codigo) {
    if (!carregado_) {
        ResultSet rs = ctx.target.query(select_);
        for (Row r : rs)
            if (!r.at(0).isNull()) codigos_.insert(r.at(0).asInt());
        carregado_ = true;
    }
    return codigos_.count(codigo) != 0;
}

CodigosExistentes CodigosClientes() { return CodigosExistentes("select codigocliente from cliente"); }

SourceCursor AbrirDados(Context& ctx, const std::string& sql, const Params& params) {
    ctx.ui.MostrarAviso("Carregando dados...");
    try {
        SourceCursor cursor = ctx.source.open(sql, params);
        ctx.ui.FecharAviso();
        return cursor;
    } catch (...) {
        ctx.ui.FecharAviso();
        throw;
    }
}

void AnteciparTextos(Context& ctx, const std::vector<std::string>& textos) {
    // A refused write sent before belongs to its row, not to the cleaning.
    ctx.target.sync();
    try {
        ctx.textos.antecipar(ctx.target, textos, 0);
    } catch (const std::exception&) {
        ctx.textos.limpar();
    }
}

}  // namespace rd
