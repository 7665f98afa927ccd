/*
 * Corrects the maximum daily dose and the minimum stock of the products found in the target. The
 * dose comes with the product row itself, while the stock needs a second source select, fetched a
 * block at a time before the rule runs on the block's rows.
 */
#include "migration/engine/Migrations.h"

#include "migration/corrections/ConsultaPorProduto.h"
#include "migration/corrections/ConsultasOrigem.h"
#include "migration/corrections/CorrecaoProduto.h"

#include <memory>

namespace rd {
namespace {

const char* const kBuscaEstoqueMinimo =
    "/* qu_BuscaEstoqueMinimo */\n"
    "select distinct estmi from fc03100\n"
    "where cdfil = 8\n"
    "and cdpro = :vmi_parcdpro";

// The distinct values of one product come sorted, a NULL first; the same
// order per product for a block.
std::string estoqueMinimoDe(const std::string& lista) {
    return "select distinct cdpro, estmi from fc03100\n"
           "where cdfil = 8\n"
           "and cdpro in " + lista + "\n"
           "order by cdpro, estmi";
}

}  // namespace

correcoes::PassoProduto correcoes::PassoEstoqueMinimo() {
    PassoProduto p;
    p.tituloProgresso = "Acertar Estoque Minimo";
    p.nomeLog = "Acerta Estoque Minimo";
    p.prefixoLog = "Encontrados: ";
    p.funcionalidade = 15;
    p.nomeLogErro = "Acerta estoque minimo";
    p.mensagemErro = "";
    p.preparar = [](Context&) -> RegraProduto {
        // Shared by both lambdas, so that alterar reads the answers antecipar fetched; each run of
        // the pass makes its own.
        auto estoque = std::make_shared<ConsultaPorProduto>(kBuscaEstoqueMinimo, estoqueMinimoDe, "CDPRO");
        const auto alterar = [estoque](Context& ctx, const ProdutoOrigem& o) {
            Alteracoes a;
            // A null or zero dose leaves the column out of the update, so the target keeps its
            // value.
            if (!o.domaxd.isNull() && ProdutoOrigem::preco(o.domaxd) != 0)
                a.push_back({"DOSEMAXIMADIARIAPRODUTO", o.domaxd});
            // Only the first row counts: values 5 and 12 write 5. Without rows the column is left
            // alone.
            const ResultSet minimo = estoque->linhas(ctx, o.cdpro);
            if (!minimo.empty()) a.push_back({"ESTOQUEMINIMOPRODUTO", minimo.first()["ESTMI"]});
            return a;
        };
        return {alterar, [estoque](Context& ctx, const std::set<long long>& produtos) {
                    estoque->antecipar(ctx, produtos);
                }};
    };
    return p;
}

std::string sqlEstoqueMinimoDe(const std::string& lista) { return estoqueMinimoDe(lista); }

void AcertarEstoqueMinimo(Context& ctx) { correcoes::CorrigirProdutos(ctx, correcoes::PassoEstoqueMinimo()); }

}  // namespace rd
