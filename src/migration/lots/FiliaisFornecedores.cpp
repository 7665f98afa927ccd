/*
 * Resolves the branch and supplier codes that lot rows carry: an absent branch is created, an
 * absent supplier becomes 0.
 */
#include "migration/lots/FiliaisFornecedores.h"

#include "data/TargetConnection.h"

#include <string>

namespace rd {

void BuscarOuCriarFilial(Context& ctx, long long codigo, FiliaisConhecidas& conhecidas) {
    if (codigo <= 0 || conhecidas.count(codigo)) return;
    const ResultSet rs =
        ctx.target.query("select codigofilial from filial where codigofilial = :CODIGO", {{"CODIGO", codigo}});
    if (rs.empty()) {
        ctx.target.send("INSERT INTO FILIAL (CODIGOFILIAL, NOMEFILIAL) VALUES (:parCODIGOFILIAL, :parNOMEFILIAL)",
                        {{"parCODIGOFILIAL", codigo}, {"parNOMEFILIAL", "FILIAL - " + std::to_string(codigo)}});
        ctx.registro.criada("filiais");
    }
    // Reached whether the branch was found or its insert just sent, so a second row with branch 3
    // returns at the first test, with no further query or duplicate insert.
    conhecidas.insert(codigo);
}

CodigosExistentes CodigosFornecedores() { return CodigosExistentes("select codigofornecedor from data.fornecedor"); }

long long ValidarFornecedor(Context& ctx, CodigosExistentes& fornecedores, long long codigo) {
    return fornecedores.contem(ctx, codigo) ? codigo : 0;
}

}  // namespace rd
