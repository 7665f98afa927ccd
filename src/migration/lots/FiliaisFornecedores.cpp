#include "migration/lots/FiliaisFornecedores.h"

#include "data/TargetConnection.h"

#include <string>

namespace rd {

void BuscarOuCriarFilial(Context& ctx, long long codigo, FiliaisConhecidas& conhecidas) {
    if (codigo <= 0 || conhecidas.count(codigo)) return;
    const ResultSet rs =
        ctx.target.query("select codigofilial from filial where codigofilial = :CODIGO", {{"CODIGO", codigo}});
    if (rs.empty())
        ctx.target.send("INSERT INTO FILIAL (CODIGOFILIAL, NOMEFILIAL) VALUES (:parCODIGOFILIAL, :parNOMEFILIAL)",
                        {{"parCODIGOFILIAL", codigo}, {"parNOMEFILIAL", "FILIAL - " + std::to_string(codigo)}});
    conhecidas.insert(codigo);
}

bool CodigosFornecedor::existe(Context& ctx, long long codigo) {
    if (!codigos_) {
        codigos_.emplace();
        for (Row r : ctx.target.query("select codigofornecedor from data.fornecedor"))
            if (!r.at(0).isNull()) codigos_->insert(r.at(0).asInt());
    }
    return codigos_->count(codigo) != 0;
}

long long ValidarFornecedor(Context& ctx, CodigosFornecedor& fornecedores, long long codigo) {
    return fornecedores.existe(ctx, codigo) ? codigo : 0;
}

}  // namespace rd
