/*
 * Reads the group types in one query on the first call and serves later calls from the map, so a
 * later change to data.grupo is not seen.
 */
#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"

namespace rd::vendas {

long long Grupos::BuscarTipoGrupo(Context& ctx, long long grupo) {
    if (!tipos_) {
        tipos_.emplace();
        for (const Row r : ctx.target.query("select codigogrupo, tipogrupo from data.grupo"))
            tipos_->try_emplace(r.at(0).asInt(), r.at(1).asInt());
    }
    const auto it = tipos_->find(grupo);
    return it == tipos_->end() ? 0 : it->second;
}

}  // namespace rd::vendas
