#pragma once

#include "migration/engine/Context.h"

namespace rd {

// The target lookups the people migrations share.

// qu_BuscaCliente: true when CLIENTE holds the code.
bool ClienteExiste(Context& ctx, long long codigo);

}  // namespace rd
