#pragma once

#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Context.h"
#include "data/Value.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace rd::correcoes {

// One column a pass changes: a value, or an expression over the row's own
// columns that the server works out.
struct Alteracao {
    Alteracao(const char* coluna, Value valor) : coluna(coluna), valor(std::move(valor)) {}
    Alteracao(const char* coluna, ServerValue expressao) : coluna(coluna), expressao(expressao.expression) {}

    const char* coluna;
    Value valor;
    const char* expressao = nullptr;
};
using Alteracoes = std::vector<Alteracao>;

// A pass's column rule.
struct RegraProduto {
    using Alterar = std::function<Alteracoes(Context&, const ProdutoOrigem&)>;
    using Antecipar = std::function<void(Context&, const std::set<long long>&)>;
    RegraProduto(Alterar alterar, Antecipar antecipar = {})
        : alterar(std::move(alterar)), antecipar(std::move(antecipar)) {}

    // The columns changed for one source product found in the target; an
    // empty list leaves the row as it is.
    Alterar alterar;
    // Given the source codes of a block whose products are in the target,
    // before the block's rows are corrected (for a rule that asks the source).
    Antecipar antecipar;
};

// What tells the five product corrections apart; the walk is the same.
struct PassoProduto {
    std::string tituloProgresso;
    std::string nomeLog, prefixoLog;
    int funcionalidade = 0;
    std::string nomeLogErro;
    std::string mensagemErro;  // with its "\r"; empty: the server's message alone
    bool confirmar = false;    // ConfirmarTransacao after each product
    bool filtroGrupo = false;  // only the group of Ed_CodigoGrupoDescricaoProduto, 0 for all
    std::string sqlOrigem = ProdutoOrigem::sqlDadosProduto();
    // Reads the pass's parameters and gives its rule for this run.
    std::function<RegraProduto(Context&)> preparar;
};

// Walks the product source row and rewrites, in place, the target product
// of each source product; logs and marks the pass. A failure ends the pass
// and keeps what was saved before it.
void CorrigirProdutos(Context& ctx, const PassoProduto& passo);

// The two price passes: "Atualizar Preços de Produtos" and "Acertar Custo/Venda Produto".
PassoProduto PassoAtualizarPrecos();
PassoProduto PassoCustoVendaProduto();
PassoProduto PassoDescricaoRotulo();
PassoProduto PassoDescricaoProduto();
PassoProduto PassoEstoqueMinimo();

// The price rule of both price passes, with the quotes read at the start of the pass.
RegraProduto RegraPrecos(Context& ctx);

}  // namespace rd::correcoes
