#pragma once

namespace rd {

// The source selects of the catalogue areas, as the areas run them, for
// whoever needs to read the same rows (the benchmark). The products' select
// is ProdutoOrigem::sqlDadosProduto().
const char* sqlDadosGrupo();
const char* sqlDadosGrupoAcabado();
const char* sqlDadosFornecedor();
const char* sqlDadosCodigoBarra();
const char* sqlDadosFormaFarmaceutica();

}  // namespace rd
