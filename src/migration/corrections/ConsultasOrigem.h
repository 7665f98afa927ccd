#pragma once

#include <string>

namespace rd {

// The source selects the product corrections, the synonyms and the
// incompatibilities run beside the product select
// (ProdutoOrigem::sqlDadosProduto()), each for the products of a list such
// as "(:C0, :C1)" bound in order, as the passes run them a block at a time;
// for whoever needs to read the same rows (the benchmark).
std::string sqlEstoqueMinimoDe(const std::string& lista);
std::string sqlSinonimosDe(const std::string& lista);
std::string sqlIncompatibilidadesDe(const std::string& lista);

}  // namespace rd
