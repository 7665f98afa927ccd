/*
 * Runs the price rule RegraPrecos over the products of all groups, with no confirmation after each
 * product; the walk, the updates and the log are those of CorrigirProdutos.
 */
#include "migration/engine/Migrations.h"

#include "migration/corrections/CorrecaoProduto.h"

namespace rd {

correcoes::PassoProduto correcoes::PassoAtualizarPrecos() {
    PassoProduto p;
    p.tituloProgresso = "Atualizar Preços de Produtos";
    p.nomeLog = "Atualizar Preços de Produtos";
    p.prefixoLog = "Encontrados: ";
    p.funcionalidade = 1;
    p.nomeLogErro = "Atualizar Preços";
    p.mensagemErro = "Erro ao importar atualizar preços!\r";
    p.preparar = RegraPrecos;
    return p;
}

void AtualizarPrecos(Context& ctx) { correcoes::CorrigirProdutos(ctx, correcoes::PassoAtualizarPrecos()); }

}  // namespace rd
