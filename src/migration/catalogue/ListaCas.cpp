#include "migration/catalogue/ListaCas.h"

#include "data/TargetConnection.h"

namespace rd {

bool ListaCas::CodigoCasDisponivel(Context& ctx, const std::string& cas) {
    const ResultSet rs =
        ctx.target.query("select count(*) as qtde from PRODUTO where CODIGOCAS = :CODIGOCAS", {{"CODIGOCAS", cas}});
    if (!rs.empty() && rs.first()["qtde"].asInt() != 0) return false;
    if (contem(cas)) return false;
    numeros_.insert(cas);
    return true;
}

}  // namespace rd
