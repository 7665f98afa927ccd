#pragma once

#include "migration/engine/Context.h"
#include "data/Value.h"

#include <string>
#include <vector>

namespace rd {

// The target lookups of the product migrations. Every value from the
// source enters the statements as a bound parameter.

struct TGrupo {
    long long codigo = 0;
    std::string setorfc;
};
using TGrupos = std::vector<TGrupo>;

// Target groups that carry a source group code, in the order read.
TGrupos CarregarGrupos(Context& ctx);
// True when some group's SETORFC begins with `grupo` (a prefix match).
bool ExisteGrupoSetor(Context& ctx, const std::string& grupo);
// The target group whose SETORFC is the code; creates "<code> - NOVO GRUPO" when none is.
long long BuscarGrupoSetor(Context& ctx, long long grupo);
// The lowest group of type 2; creates "ACABADO" when there is none.
long long BuscarGrupoAcabado(Context& ctx);

long long BuscarIdDcb(Context& ctx, const std::string& codigo);  // 0 when unknown
long long BuscarIdNcm(Context& ctx, const std::string& codigo);  // 0 when unknown
// 1 for "AM" and "AA", 2 for another code of LISTACONTROLADO, else 0.
int ClassificarControlado(Context& ctx, const std::string& codigo);
// qu_BuscaListaControlado: true when LISTACONTROLADO holds the code.
bool ListaControladoExiste(Context& ctx, const Value& codigo);
// qu_BuscaUnd: true when UNIDADE holds the unit.
bool UnidadeExiste(Context& ctx, const std::string& sigla);
// qu_BuscaCnpj: the supplier with that CNPJ, NULL when there is none.
Value BuscarFornecedorPorCnpj(Context& ctx, const std::string& cnpj);

}  // namespace rd
