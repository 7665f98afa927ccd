/*
 * Packs four source selects and an area label into a variant and runs it through MigrarFormulas.
 * Everything else is fixed here, so official and combined formulas get new target codes from the
 * same sequence.
 */
#include "migration/formulas/FormulasOficinais.h"

#include "migration/formulas/MaquinaFormulas.h"

namespace rd {

void MigrarFormulasOficinais(Context& ctx, const char* dadosFormula, const char* ingredientesFormulas,
                             const char* ingredientesDeUma, const char* dadosItens, const char* area) {
    // The machine keeps a reference to this local, which lives until MigrarFormulas returns.
    const VarianteFormulas variante{
        .dadosFormula = dadosFormula,
        .ingredientesFormulas = ingredientesFormulas,
        .ingredientesDeUma = ingredientesDeUma,
        .dadosItens = dadosItens,
        // The combined formulas show, log and report under the official name.
        .tituloProgresso = "Importar Formula Padrao Oficinal",
        .nomeLog = "Migrar Formula Padrao Oficinal",
        .textoErro = "Erro ao importar formula padrao oficinal!\r",
        .oficinal = true,
        .sequencia = "PROXIMA_FORMULAPADRAO",
        .tabelaMaior = "FormulaPadrao",
        .colunaMaior = "CodigoFormulaPadrao",
        .area = area,
    };
    MigrarFormulas(ctx, variante);
}

}  // namespace rd
