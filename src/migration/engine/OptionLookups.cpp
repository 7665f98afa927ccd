#include "migration/engine/Engine.h"

#include "migration/engine/Options.h"
#include "data/TargetConnection.h"

namespace rd {

namespace {

// The schema is named because the search path is only set when a run starts.
const char* const kGrupoPorSetor =
    "select codigogrupo from data.grupo\n"
    "where setorfc = :setorfc";

// Several groups can share a type; ordering by the code makes the first row, the one used, the
// lowest code.
const char* const kGrupoPorTipo =
    "select codigogrupo from data.grupo\n"
    "where tipogrupo = :tipogrupo\n"
    "order by 1";

const char* const kGrupoExcipiente =
    "select codigogrupo from data.grupo\n"
    "where tipogrupo = :tipogrupo\n"
    "and upper(descricaogrupo) like '%EXCIPIENTE%'";

// Puts the first codigogrupo of the result into `edit`; no row keeps its text.
void fillFromFirstRow(TargetConnection& target, const char* sql, const Params& params, Options& options,
                      const char* edit) {
    ResultSet rs = target.query(sql, params);
    if (!rs.empty()) options.setText(edit, rs.first()["codigogrupo"].asText());
}

// Before the groups have run on a target the column is not there: nothing to
// look up yet, and the check says which option adds it.
const char* const kTemSetor =
    "select 1 from information_schema.columns\n"
    "where table_schema = 'data' and table_name = 'grupo' and column_name = 'setorfc'";

}  // namespace

void Engine::cb_ProdutoClick(Options& options) {
    if (!options.checked("cb_Produto")) return;
    if (target_.query(kTemSetor).empty()) return;
    const std::pair<const char*, const char*> sectors[] = {{"M", "edt_MP"}, {"E", "edt_EB"}, {"R", "edt_RE"}};
    for (const auto& [sector, edit] : sectors)
        fillFromFirstRow(target_, kGrupoPorSetor, Params{{"setorfc", sector}}, options, edit);
}

void Engine::cb_FormulaPadraoClick(Options& options) {
    // One ticked box of the three is enough, because they share the same group edits.
    if (!options.checked("cb_FormulaPadrao") && !options.checked("cb_FormulaPadraoOficinais") &&
        !options.checked("cb_FormulaPadraoConjugada"))
        return;
    fillFromFirstRow(target_, kGrupoPorTipo, Params{{"tipogrupo", 0}}, options, "ed_GrupoMateriaPrima");
    fillFromFirstRow(target_, kGrupoPorTipo, Params{{"tipogrupo", 1}}, options, "ed_GrupoSemiAcabado");
    fillFromFirstRow(target_, kGrupoExcipiente, Params{{"tipogrupo", 0}}, options, "ed_GrupoBaseExcipiente");
}

}  // namespace rd
