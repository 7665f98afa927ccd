/*
 * Answers product lookups from a map filled by a single read of the target's products.
 */
#include "migration/corrections/BuscaProduto2.h"

#include "data/ResultSet.h"
#include "data/TargetConnection.h"

namespace rd::correcoes {

const ProdutoDestino* BuscaProduto2::buscar(Context& ctx, const Value& codigo) {
    if (!carregado_) {
        // The first row of a repeated code stays: (1, 500) followed by (2, 500) leaves code 500 in
        // group 1.
        for (const Row r : ctx.target.query("select codigogrupo, codigoproduto from produto"))
            if (!r.at(1).isNull()) produtos_.try_emplace(r.at(1).asInt(), ProdutoDestino{r.at(0).asInt(), r.at(1).asInt()});
        carregado_ = true;
    }
    if (codigo.isNull()) return nullptr;
    const auto it = produtos_.find(codigo.asInt());
    return it == produtos_.end() ? nullptr : &it->second;
}

}  // namespace rd::correcoes
