#pragma once

#include "migration/engine/Context.h"

namespace rd {

// The official and combined formulas differ only in their source statements.
void MigrarFormulasOficinais(Context& ctx, const char* dadosFormula, const char* ingredientesFormulas,
                             const char* ingredientesDeUma, const char* dadosItens, const char* area);

}  // namespace rd
