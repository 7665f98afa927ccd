#pragma once

#include "migration/engine/Context.h"

#include <string>

namespace rd {

// What sets the finished-products migration apart from the products one;
// everything else of the two is the same walk.
struct VarianteImportacaoProduto {
    std::string sqlOrigem;        // delivers the product source row
    std::string tituloProgresso;  // "Importar Produto"
    // Products: a row is written only when some group's SETORFC begins with
    // its source group, and goes to that group. Finished products: every row
    // goes to the finished-goods group.
    bool grupoAcabado = false;
    // Products: cost and sale price rounded to 5 places (0 above 1e23), cost
    // stored as read. Finished products: prices as read, cost stored from PRCOMN.
    bool precoArredondado = true;
    std::string nomeLog;          // "Migrar Produtos"
    std::string prefixoLog;       // "Produtos Encontrados: "
    std::string nomeLogErro;      // "Migrar Produto"
    std::string mensagemErro;     // "Erro ao importar produto!\r"
};

// Copies the product source rows into PRODUTO, lists the products with a
// dilution factor in VERIFICAR.TXT, corrects the units and restarts
// PROXIMO_PRODUTO; marks functionality 3 imported.
void ImportarProdutos(Context& ctx, const VarianteImportacaoProduto& variante);

// The two variants, as MigrarProdutos and MigrarProdutosAcabados run them.
VarianteImportacaoProduto VarianteProdutos();
VarianteImportacaoProduto VarianteProdutosAcabados();

}  // namespace rd
