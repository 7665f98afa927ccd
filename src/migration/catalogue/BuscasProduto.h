#pragma once

#include "migration/engine/Context.h"
#include "data/Value.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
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
int ClassificarControlado(const std::string& codigo, const std::function<bool(const std::string&)>& listaExiste);
// qu_BuscaListaControlado: true when LISTACONTROLADO holds the code.
bool ListaControladoExiste(Context& ctx, const Value& codigo);
// qu_BuscaCnpj: the supplier with that CNPJ, NULL when there is none.
Value BuscarFornecedorPorCnpj(Context& ctx, const std::string& cnpj);

// The group lookups of a product walk answered from memory: only this run
// writes groups while the area runs. Loaded from CarregarGrupos and kept
// true as groups are created.
class GruposPorSetor {
public:
    explicit GruposPorSetor(const TGrupos& grupos);
    // ExisteGrupoSetor.
    bool existe(const std::string& grupo) const;
    // BuscarGrupoSetor: a group not there yet is created on the server.
    long long buscar(Context& ctx, long long grupo);
    // buscar answers from memory, asking the server nothing.
    bool conhecido(long long grupo) const { return codigos_.count(std::to_string(grupo)) != 0; }

private:
    std::map<std::string, long long> codigos_;  // by SETORFC; of two rows the first read wins
};

// qu_BuscaUnd from memory: UNIDADE read once per area, when first asked, and
// kept true by the areas that write units (only this run writes it meanwhile).
class Unidades {
public:
    bool existe(Context& ctx, const std::string& sigla);
    // A unit this run wrote; before the first question the read finds it itself.
    void inserida(const std::string& sigla) {
        if (siglas_) siglas_->insert(sigla);
    }

private:
    std::optional<std::set<std::string>> siglas_;
};

}  // namespace rd
