/*
 * Walks the source products in blocks and updates the matching target products with the columns a
 * pass's rule returns. Each block is handled in two rounds: the first matches its rows to target
 * products and collects their codes, the second runs the rule and sends one update per changed
 * product. In between, the rule may fetch what it needs for the whole block. The price rule shared
 * by two passes is here too.
 */
#include "migration/corrections/CorrecaoProduto.h"

#include "migration/corrections/BuscaProduto2.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "data/MigrationControl.h"
#include "data/ResultSet.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

namespace rd::correcoes {
namespace {

// The columns a save writes back are the ones the pass changed: the others
// would go back with the values they hold.
std::string textoUpdate(const Alteracoes& alteracoes) {
    // The list must hold at least one change, or the statement has an empty set clause;
    // CorrigirProdutos checks this before calling.
    std::string sql = "update PRODUTO set ";
    bool primeira = true;
    for (const Alteracao& a : alteracoes) {
        if (!primeira) sql += ", ";
        primeira = false;
        // A value becomes a parameter named after its column, "X = :X"; an expression goes into
        // the text as it stands, as in "DESCRICAOROTULOPRODUTO = left(DESCRICAOPRODUTO, 30)".
        sql += std::string(a.coluna) + " = " + (a.expressao ? a.expressao : std::string(":") + a.coluna);
    }
    return sql + " where CODIGOGRUPO = :OLD_CODIGOGRUPO and CODIGOPRODUTO = :OLD_CODIGOPRODUTO";
}

Params parametrosUpdate(const Alteracoes& alteracoes, const ProdutoDestino& produto) {
    Params p;
    // Must mirror textoUpdate: an expression has no parameter in the text, so none is set for it.
    for (const Alteracao& a : alteracoes)
        if (!a.expressao) p.set(a.coluna, a.valor);
    p.set("OLD_CODIGOGRUPO", Value(produto.grupo));
    p.set("OLD_CODIGOPRODUTO", Value(produto.codigo));
    return p;
}

long long filtroGrupo(const Options& options) {
    // Text that is not a number gives 0, which means no group filter.
    return text::parseInt32(options.text("Ed_CodigoGrupoDescricaoProduto")).value_or(0);
}

}  // namespace

void CorrigirProdutos(Context& ctx, const PassoProduto& passo) {
    runGuarded(
        ctx, passo.nomeLogErro, passo.mensagemErro,
        [&] {
            // Inside the guard and ahead of the source read, so a failure in preparing the rule
            // ends the pass before any product is touched.
            const RegraProduto regra = passo.preparar(ctx);
            const long long grupo = passo.filtroGrupo ? filtroGrupo(ctx.options) : 0;

            OrigemAberta origem = AbrirComAviso(ctx, passo.sqlOrigem);
            const std::string encontrados = std::to_string(origem.linhas);
            ctx.ui.IniciarProgresso(passo.tituloProgresso, encontrados);

            BuscaProduto2 produtos;
            long long lidos = 0;
            PercorrerBlocos(origem.cursor, [&](const ResultSet& bloco) {
                // These three vectors run in parallel: index i is the same source row in each. The
                // pointers in destinos stay valid because the lookup's map does not change once
                // loaded.
                std::vector<ProdutoOrigem> linhas;
                std::vector<const ProdutoDestino*> destinos;
                std::vector<const char*> motivos;  // why a product is not corrected
                std::set<long long> encontradosNoBloco;
                for (const Row r : bloco) {
                    const ProdutoOrigem& p = linhas.emplace_back(ProdutoOrigem::ler(r));
                    const ProdutoDestino* d = produtos.buscar(ctx, p.cdpro);
                    const char* motivo = d ? nullptr : "sem produto no Solenne";
                    // Clearing d makes the second round skip the product: with group 3 chosen, one
                    // the target holds in group 5 is left alone.
                    if (d && grupo != 0 && grupo != d->grupo) {
                        d = nullptr;
                        motivo = "fora do grupo escolhido";
                    }
                    destinos.push_back(d);
                    motivos.push_back(motivo);
                    // The code cannot be null here, as a null code finds no target product.
                    if (d) encontradosNoBloco.insert(p.cdpro.asInt());
                }
                // Runs between the two rounds, when the block's codes are complete and no row of
                // it has been corrected yet.
                if (regra.antecipar) regra.antecipar(ctx, encontradosNoBloco);

                for (std::size_t i = 0; i < linhas.size(); ++i) {
                    if (const ProdutoDestino* d = destinos[i]) {
                        const Alteracoes alteracoes = regra.alterar(ctx, linhas[i]);
                        if (!alteracoes.empty()) {
                            ctx.target.send(textoUpdate(alteracoes), parametrosUpdate(alteracoes, *d));
                            ctx.registro.gravada();
                        } else {
                            ctx.registro.ignorada(passo.semAlteracao);
                        }
                        // Also reached when the rule changed nothing, so it runs for each matched
                        // product and not only after an update.
                        if (passo.confirmar) ConfirmarAberta(ctx);
                    } else {
                        ctx.registro.ignorada(motivos[i]);
                    }
                    ++lidos;
                    ctx.ui.AvancarProgresso(lidos);
                }
            });

            ctx.ui.FinalizarProgresso();
            ctx.log.GravarLog(passo.nomeLog, passo.prefixoLog + encontrados + " | Gravados: " + std::to_string(lidos));
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(passo.funcionalidade);
        },
        /*rollback=*/false);
}

RegraProduto RegraPrecos(Context& ctx) {
    // Read once and copied into the rule, so every product of the run is priced with the same
    // quotes.
    const Cotacoes cotacoes = Cotacoes::ler(ctx.options);
    return {[cotacoes](Context&, const ProdutoOrigem& p) {
        // Prices as read: neither rounded nor limited.
        const PrecoReferencia ref =
            p.precoReferencia(ProdutoOrigem::preco(p.prcom), ProdutoOrigem::preco(p.prven), cotacoes);
        Alteracoes a;
        // The cost is written in any case; the reference cost and factor go together, and only
        // when a reference could be worked out.
        a.emplace_back("VALORCUSTOPRODUTO", p.prcomn);
        if (ref.definido) {
            a.emplace_back("CUSTOREFERENCIAPRODUTO", Value(ref.custo));
            a.emplace_back("FATORREFERENCIAPRODUTO", Value(ref.fator));
        }
        return a;
    }};
}

}  // namespace rd::correcoes
