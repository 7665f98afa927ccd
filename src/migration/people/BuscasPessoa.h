#pragma once

#include "migration/engine/Context.h"
#include "migration/engine/LeituraOrigem.h"
#include "data/Params.h"
#include "data/SourceConnection.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace rd {

// What the people migrations share: the codes they look up.

// The codes of CLIENTE, as qu_BuscaCliente finds them.
CodigosExistentes CodigosClientes();

}  // namespace rd
