/*
 * Rewrites the label description of each source product that the target also holds. The step built
 * here supplies only titles, log texts and a rule; CorrigirProdutos walks the source, finds the
 * target row and sends the one-column update the rule returns.
 */
#include "migration/engine/Migrations.h"

#include "migration/corrections/CorrecaoProduto.h"
#include "migration/engine/ValueRules.h"
#include "data/Text.h"

namespace rd {

correcoes::PassoProduto correcoes::PassoDescricaoRotulo() {
    PassoProduto p;
    p.tituloProgresso = "Acertar Descrição Rotulo";
    p.nomeLog = "Acertar Descricao Produto";
    p.prefixoLog = "Produtos Encontrados: ";
    p.funcionalidade = 14;
    p.nomeLogErro = "Acertar Descricao Produto";
    p.mensagemErro = "Erro ao acertar descricao produto!\r";
    p.preparar = [](Context&) -> RegraProduto {
        return {[](Context&, const ProdutoOrigem& o) -> Alteracoes {
            // Without a source text the label takes the product's own description.
            if (text::trim(o.descrprd.asText()).empty())
                return {{"DESCRICAOROTULOPRODUTO", ServerValue{"left(DESCRICAOPRODUTO, 30)"}}};
            // A descrprd of blanks alone never gets here, because the test trims it first.
            return {{"DESCRICAOROTULOPRODUTO", rules::asRead(o.descrprd, 30)}};
        }};
    };
    return p;
}

void AcertarDescricaoRotulo(Context& ctx) { correcoes::CorrigirProdutos(ctx, correcoes::PassoDescricaoRotulo()); }

}  // namespace rd
