#pragma once

#include "migration/engine/Context.h"
#include "data/Params.h"
#include "data/ResultSet.h"

#include <string>

namespace rd {

// Opens a source statement under the banner "Carregando dados...". The
// banner closes also when the source refuses the statement, so that it does
// not stay on screen for the rest of the run.
ResultSet CarregarDados(Context& ctx, const std::string& sql, const Params& params = {});

// Executes a target statement under the same banner, closed the same way.
void ExecutarComAviso(Context& ctx, const std::string& sql);

}  // namespace rd
