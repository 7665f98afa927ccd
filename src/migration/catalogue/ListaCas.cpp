/*
 * Tells whether a CAS number is still free, against the target's numbers first and then those
 * reserved in this batch.
 */
#include "migration/catalogue/ListaCas.h"

#include "data/TargetConnection.h"

namespace rd {

bool ListaCas::CodigoCasDisponivel(Context& ctx, const std::string& cas) {
    if (!naTabela_) {
        naTabela_.emplace();
        for (const Row r : ctx.target.query("select CODIGOCAS from PRODUTO where CODIGOCAS is not null"))
            naTabela_->insert(r.at(0).asText());
    }
    if (naTabela_->count(cas)) return false;
    if (contem(cas)) return false;
    // A yes also reserves: asking again for the same number gives false.
    numeros_.insert(cas);
    return true;
}

}  // namespace rd
