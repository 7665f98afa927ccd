#pragma once

#include "Context.h"

namespace rd {

// The migration routines of the run table, one file each.
void MigrarGrupos(Context& ctx);
void MigrarGruposAcabados(Context& ctx);

}  // namespace rd
