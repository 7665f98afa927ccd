/*
 * Builds the requirements of the three standard-formula migrations, one Area for each routine,
 * from its source queries, target tables, sequence and group fields.
 */
#include "migration/engine/Requisitos.h"

#include "migration/formulas/ConsultasOrigem.h"

namespace rd {

requisitos::Tabela tabelaFormulaPadrao();
requisitos::Tabela tabelaItemFormulaPadrao();

namespace requisitos {
namespace {

// Only the routine name and the three query texts vary between areas; the tables, the sequence and
// the group edits are fixed here, so changing one of them changes all three.
Area formulas(const char* rotina, const ConsultasFormulas& c) {
    return {rotina,
            {{"qu_DadosFormulaPadrao", c.formulas}, {"qu_ItemFormulaFC", c.ingredientes}, {"qu_DadosItemFormulaPadrao", c.itens}},
            {
            tabelaFormulaPadrao(),
            tabelaItemFormulaPadrao(),
                {"GRUPO", {{"CODIGOGRUPO"}, {"TIPOGRUPO"}, {"DESCRICAOGRUPO"}}},
                {"FORMAFARMACEUTICA", {{"CODIGOFORMA"}, {"ID_FORMA_FARMACEUTICA", 2}}},
            },
            {"PROXIMA_FORMULAPADRAO"},
            {},
            {{"ed_GrupoMateriaPrima", "Grupo Matéria-Prima", Leitura::GrupoMateriaPrima},
             {"ed_GrupoBaseExcipiente", "Grupo Base/Excipiente", Leitura::GrupoMateriaPrima},
             {"ed_GrupoSemiAcabado", "Grupo Semi-Acabado", Leitura::GrupoSemiAcabado}}};
}

}  // namespace

// Overloads the helper above, which is local to this file; the two arguments in each call select
// that one.
std::vector<Area> formulas() {
    return {
        formulas("MigrarFormulasPadrao", consultasFormulasPadrao()),
        formulas("MigrarFormulasPadraoOficinais", consultasFormulasOficinais()),
        formulas("MigrarFormulasPadraoConjugadas", consultasFormulasConjugadas()),
    };
}

}  // namespace requisitos
}  // namespace rd
