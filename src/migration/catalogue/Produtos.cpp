/*
 * Runs the products migration by filling in the variant for qu_DadosProduto and handing it to the
 * import shared with the finished products.
 */
#include "migration/engine/Migrations.h"

#include "migration/catalogue/ImportacaoProduto.h"
#include "migration/catalogue/ProdutoOrigem.h"

namespace rd {

// Returns a fresh object with its own copy of the SQL, so changing it leaves the constant alone.
VarianteImportacaoProduto VarianteProdutos() {
    VarianteImportacaoProduto v;
    v.sqlOrigem = ProdutoOrigem::sqlDadosProduto();
    v.tituloProgresso = "Importar Produto";
    v.grupoAcabado = false;
    v.precoArredondado = true;
    v.nomeLog = "Migrar Produtos";
    v.prefixoLog = "Produtos Encontrados: ";
    v.nomeLogErro = "Migrar Produto";
    v.mensagemErro = "Erro ao importar produto!\r";
    return v;
}

void MigrarProdutos(Context& ctx) { ImportarProdutos(ctx, VarianteProdutos()); }

}  // namespace rd
