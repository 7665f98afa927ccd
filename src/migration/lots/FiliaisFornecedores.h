#pragma once

#include "migration/engine/Context.h"
#include "migration/engine/LeituraOrigem.h"

#include <set>

namespace rd {

// Branches the area has already found or created in the target: each code is
// asked for once, and the area's later rows know it exists.
using FiliaisConhecidas = std::set<long long>;

// The branch of that code, created as "FILIAL - <code>" when the target has
// none; 0 or less does nothing. The insert is sent, not awaited.
void BuscarOuCriarFilial(Context& ctx, long long codigo, FiliaisConhecidas& conhecidas);

// The target's supplier codes, read once, when the area first asks.
CodigosExistentes CodigosFornecedores();

// The code when that supplier exists in the target, otherwise 0.
long long ValidarFornecedor(Context& ctx, CodigosExistentes& fornecedores, long long codigo);

}  // namespace rd
