/*
 * Works out a product's reference cost from the loaded costs: cost 20 with factor 50 gives 50 * 20
 * / 100 + 20 = 30.
 */
#include "migration/sales/BuscasVenda.h"

namespace rd::vendas {

double Produtos::CalcularCustoReferencia(Context& ctx, long long grupo, long long codigo) {
    carregar(ctx);
    const auto it = custos_.find({grupo, codigo});
    if (it == custos_.end()) return 0;
    return it->second.fator * it->second.custo / 100 + it->second.custo;
}

}  // namespace rd::vendas
