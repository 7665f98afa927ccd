#include "migration/people/BuscasPessoa.h"

#include "data/TargetConnection.h"

namespace rd {
namespace {

const char* const kBuscaCliente = "select codigocliente from cliente\nwhere codigocliente =:codigocliente";

}  // namespace

bool ClienteExiste(Context& ctx, long long codigo) {
    return !ctx.target.query(kBuscaCliente, {{"codigocliente", codigo}}).empty();
}

}  // namespace rd
