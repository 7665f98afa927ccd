#pragma once

namespace rd {

// The three source selects one kind of standard formula walks, as the
// migration runs them, for whoever needs to read the same rows (the benchmark).
struct ConsultasFormulas {
    const char* formulas;
    const char* ingredientes;
    const char* itens;
};

ConsultasFormulas consultasFormulasPadrao();
ConsultasFormulas consultasFormulasOficinais();
ConsultasFormulas consultasFormulasConjugadas();

}  // namespace rd
