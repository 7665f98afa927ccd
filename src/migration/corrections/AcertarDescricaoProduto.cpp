#include "migration/engine/Migrations.h"

#include "migration/corrections/CorrecaoProduto.h"
#include "migration/engine/ValueRules.h"
#include "data/Text.h"

namespace rd {

correcoes::PassoProduto correcoes::PassoDescricaoProduto() {
    PassoProduto p;
    p.tituloProgresso = "Acertar Descrição Produto";
    p.nomeLog = "Acertar Descricao Produto";
    p.prefixoLog = "Produtos Encontrados: ";
    // Marked as the label description is, not under its own run code.
    p.funcionalidade = 14;
    p.nomeLogErro = "Acertar Descricao Produto";
    p.mensagemErro = "Erro ao acertar descricao produto!\r";
    p.confirmar = true;
    p.filtroGrupo = true;
    p.preparar = [](Context&) -> RegraProduto {
        return {[](Context&, const ProdutoOrigem& o) -> Alteracoes {
            // The test is on the label text; the description written is the full one.
            if (text::trim(o.descrprd.asText()).empty()) return {};
            return {{"DESCRICAOPRODUTO", rules::asRead(o.descr, 50)}};
        }};
    };
    return p;
}

void AcertarDescricaoProduto(Context& ctx) { correcoes::CorrigirProdutos(ctx, correcoes::PassoDescricaoProduto()); }

}  // namespace rd
