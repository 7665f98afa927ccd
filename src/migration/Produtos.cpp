/*
 * Runs the product import in its variant for raw-material groups: rows whose sector is unknown in
 * the target are skipped, and the rounded purchase price becomes the cost.
 */
#include "Migrations.h"

#include "ImportacaoProduto.h"
#include "ProdutoOrigem.h"

namespace rd {

void MigrarProdutos(Context& ctx) {
    VarianteImportacaoProduto v;
    v.sqlOrigem = ProdutoOrigem::sqlDadosProduto();
    v.tituloProgresso = "Importar Produto";
    v.grupoAcabado = false;
    v.precoArredondado = true;
    v.nomeLog = "Migrar Produtos";
    v.prefixoLog = "Produtos Encontrados: ";
    v.nomeLogErro = "Migrar Produto";
    v.mensagemErro = "Erro ao importar produto!\r";
    ImportarProdutos(ctx, v);
}

}  // namespace rd
