/*
 * Loads PRODUTO once into two maps and answers from memory which group a product code belongs to.
 * The same load fills the costs that CalcularCustoReferencia reads, so whichever of the two is
 * called first runs the query.
 */
#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"

namespace rd::vendas {

// Of two products with one code, the one of the lowest group is "the first row".
void Produtos::carregar(Context& ctx) {
    if (carregados_) return;
    for (const Row r : ctx.target.query("select CODIGOGRUPO, CODIGOPRODUTO, CUSTOREFERENCIAPRODUTO, "
                                        "FATORREFERENCIAPRODUTO from PRODUTO order by CODIGOGRUPO, CODIGOPRODUTO")) {
        const long long grupo = r["CODIGOGRUPO"].asInt();
        const long long codigo = r["CODIGOPRODUTO"].asInt();
        // A later row of the same code is ignored: with code 50 in groups 1 and 4, the ordered
        // query leaves 1 here.
        grupoPorCodigo_.try_emplace(codigo, grupo);
        custos_.try_emplace({grupo, codigo},
                            Custo{r["CUSTOREFERENCIAPRODUTO"].asDouble(), r["FATORREFERENCIAPRODUTO"].asDouble()});
    }
    // Set last, so a load that throws is tried again on the next call.
    carregados_ = true;
}

long long Produtos::BuscarGrupoProduto(Context& ctx, long long codigo) {
    carregar(ctx);
    const auto it = grupoPorCodigo_.find(codigo);
    return it == grupoPorCodigo_.end() ? 0 : it->second;
}

}  // namespace rd::vendas
