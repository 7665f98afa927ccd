#include "migration/engine/Migrations.h"

#include "migration/corrections/CorrecaoProduto.h"

namespace rd {

correcoes::PassoProduto correcoes::PassoCustoVendaProduto() {
    PassoProduto p;
    p.tituloProgresso = "Acertar Custo/Venda Produto";
    p.nomeLog = "Acertar Custo/Venda Produto";
    p.prefixoLog = "Produtos Encontrados: ";
    // Marked as the label description is, not under its own run code.
    p.funcionalidade = 14;
    p.nomeLogErro = "Acertar Custo/Venda Produto";
    p.mensagemErro = "Erro ao acertar custo/venda produto!\r";
    p.confirmar = true;
    p.filtroGrupo = true;
    p.preparar = RegraPrecos;
    return p;
}

void AcertarCustoVendaProduto(Context& ctx) {
    correcoes::CorrigirProdutos(ctx, correcoes::PassoCustoVendaProduto());
}

}  // namespace rd
