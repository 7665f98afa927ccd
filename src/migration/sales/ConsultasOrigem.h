#pragma once

namespace rd {

// The source selects of the sales, as the area runs them, for whoever needs
// to read the same rows (the benchmark). Parameters vmd_DataInicial and
// vmd_DataFinal: the date range of the page.
struct ConsultasVendas {
    const char* filiais;
    const char* vendas;
    const char* formulas;
    const char* materiasPrimas;
};

ConsultasVendas consultasVendas();

}  // namespace rd
