/*
 * Loads the pairs of SINONIMO on the first call and answers later ones from the set. Rows with a
 * NULL on either side are left out.
 */
#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"

namespace rd::vendas {

bool Sinonimos::BuscarSinonimo(Context& ctx, long long produto, long long sinonimo) {
    if (!pares_) {
        pares_.emplace();
        for (const Row r : ctx.target.query("select CODIGOPRODUTO, CODIGOSINONIMO from SINONIMO"))
            if (!r.at(0).isNull() && !r.at(1).isNull()) pares_->insert({r.at(0).asInt(), r.at(1).asInt()});
    }
    return pares_->count({produto, sinonimo}) != 0;
}

}  // namespace rd::vendas
