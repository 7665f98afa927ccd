#pragma once

#include "migration/engine/RegistroExecucao.h"

#include <string>

namespace rd {

// RelatorioMigracao-<date>-<time>.html: one page, no script, readable offline.

// "RelatorioMigracao-20241221-140509.html" for 21/12/2024 14:05:09.
std::string NomeRelatorio(const std::string& data, const std::string& hora);
std::string RelatorioHtml(const RegistroExecucao& registro);
// Writes the page into `pasta` under the name of the run's start (a second
// run in the same second gets "-2", "-3"...) and returns its path.
// Throws std::runtime_error when the file cannot be written.
std::string GravarRelatorio(const RegistroExecucao& registro, const std::string& pasta);
// The newest report of a run in `pasta` (a rehearsal's never counts), or
// empty when there is none.
std::string UltimoRelatorio(const std::string& pasta);

std::string EscaparHtml(const std::string& texto);
// Brazilian figures: 12.345 and 1.234,5.
std::string NumeroBr(long long n);
std::string DecimalBr(double v, int casas);

}  // namespace rd
