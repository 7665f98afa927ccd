/*
 * Builds the list of what each correction routine needs: the source queries it runs, the target
 * tables and columns it touches, and the parameters it asks for. Corrections that rewrite products
 * go through one helper, which adds the product key and the optional group filter, while the
 * others spell out their entry in full. The entries are filled by position, so an empty brace pair
 * holds the place of a part the routine does not use.
 */
#include "migration/engine/Requisitos.h"

#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/corrections/ConsultasOrigem.h"
#include "migration/corrections/CorrecaoProduto.h"

#include <utility>

namespace rd {

// Declared in rd, outside requisitos, so its definition must sit in that same namespace for the
// call below to link.
requisitos::Tabela tabelaSinonimo();

namespace requisitos {
namespace {

const Parametro kDolar{"ed_Dolar", "Cotação Dolar:", Leitura::Cotacao};
const Parametro kParalelo{"ed_Paralelo", "Cotação Paralelo:", Leitura::Cotacao};
const Parametro kFiltroGrupo{"Ed_CodigoGrupoDescricaoProduto", "Grupo (zero para todos)", Leitura::InteiroOuZero};

// A product correction: its source select, the product columns it rewrites
// or reads beside the key it finds the product by, and its page.
Area produtos(const char* rotina, const correcoes::PassoProduto& passo, std::vector<Coluna> colunas,
              std::vector<Parametro> parametros, std::vector<Consulta> outras = {}) {
    // The key always comes first and the caller lists only the rest: AcertarDescricaoProduto
    // passes one column and ends up with three.
    std::vector<Coluna> produto{{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}};
    for (Coluna& c : colunas) produto.push_back(c);
    // The step's own select leads and the extra queries follow, so AcertarEstoqueMinimo lists two
    // and the other product corrections one.
    std::vector<Consulta> origem{{"qu_DadosProduto", passo.sqlOrigem}};
    for (Consulta& c : outras) origem.push_back(std::move(c));
    // Whether the group is asked for is decided by the step itself, so callers do not list this
    // parameter. It lands after theirs, for instance after the two quotations.
    if (passo.filtroGrupo) parametros.push_back(kFiltroGrupo);
    return {rotina, std::move(origem), {{"PRODUTO", std::move(produto)}}, {}, {}, std::move(parametros)};
}

// Shared by AtualizarPrecos and AcertarCustoVendaProduto, so a column added here becomes a
// requirement of both.
const std::vector<Coluna> kPrecos{{"VALORCUSTOPRODUTO"}, {"CUSTOREFERENCIAPRODUTO"}, {"FATORREFERENCIAPRODUTO"}};


}  // namespace

// The columns are written by hand, apart from the SQL that uses them, so a routine that starts to
// read or write another column needs its entry extended here too. DefinirLoteEmUso lists no source
// query because it reads its lots from the target.
std::vector<Area> correcoes() {
    using namespace rd::correcoes;
    return {
        produtos("AtualizarPrecos", PassoAtualizarPrecos(), kPrecos, {kDolar, kParalelo}),
        // Without a source text the label takes the product's own description.
        produtos("AcertarDescricaoRotulo", PassoDescricaoRotulo(), {{"DESCRICAOROTULOPRODUTO", 30}, {"DESCRICAOPRODUTO"}},
                 {}),
        produtos("AcertarDescricaoProduto", PassoDescricaoProduto(), {{"DESCRICAOPRODUTO", 50}}, {}),
        produtos("AcertarCustoVendaProduto", PassoCustoVendaProduto(), kPrecos, {kDolar, kParalelo}),
        produtos("AcertarEstoqueMinimo", PassoEstoqueMinimo(), {{"DOSEMAXIMADIARIAPRODUTO"}, {"ESTOQUEMINIMOPRODUTO"}},
                 {}, {{"qu_BuscaEstoqueMinimo", sqlEstoqueMinimo()}}),
        {"MigrarIncompatibilidades",
         {{"qu_DadosProduto", ProdutoOrigem::sqlDadosProduto()}, {"qu_BuscaIncompatibilidade", sqlIncompatibilidades()}},
         {
             {"PRODUTO", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}}},
             {"INCOMPATIBILIDADE", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"CODIGOGRUPOINCOMPATIBILIDADE"}, {"CODIGOPRODUTOINCOMPATIBILIDADE"}}},
         },
         {},
         {},
         {}},
        {"AcertarSinonimos",
         {{"qu_DadosProduto", ProdutoOrigem::sqlDadosProduto()}, {"qu_BuscaSinonimo", sqlSinonimos()}},
         {
             {"PRODUTO", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}}},
             tabelaSinonimo(),
         },
         {},
         {},
         {}},
        {"DefinirLoteEmOrdem",
         {},
         {
             {"ORDEMPRODUCAO", {{"ANOORDEMPRODUCAO"}, {"NUMEROORDEMPRODUCAO"}, {"CODIGOFILIAL"}, {"VALIDADEORDEMPRODUCAO"}}},
             // Read whole; the listed columns are the ones read by name or rewritten.
             {"ITEMORDEMPRODUCAO", {{"ANOORDEMPRODUCAO"}, {"NUMEROORDEMPRODUCAO"}, {"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"LOTEINTERNO"}, {"QUANTIDADEUNIDADEESTOQUE"}, {"QUANTIDADECOMPROMETIDALOTE"}, {"FATORCORRECAOITEMORDEM"}, {"QUANTIDADESEMFATORITEMORDEM"}, {"QUANTIDADEPESADAITEMORDEM"}, {"STATUSVALIDADELOTE"}}},
             // As the lot choice reads and changes them.
             {"LOTE", {{"LOTEINTERNO"}, {"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"CODIGOFILIAL"}, {"QUANTIDADELOTE"}, {"QUANTIDADECOMPROMETIDALOTE"}, {"FATORCORRECAOLOTE"}, {"DATAENTRADALOTE"}, {"DATAVALIDADELOTE"}, {"METODOLOTE"}, {"DINAMIZACAOLOTE"}, {"LOTEEMUSO"}}},
             {"PRODUTO", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"SIGLAUNIDADEESTOQUE"}}},
             {"UNIDADE", {{"SIGLAUNIDADE"}, {"TIPOUNIDADE"}}},
             {"UNIDADECONVERSAO", {{"SIGLAUNIDADE"}, {"SIGLAUNIDADECONVERSAO"}, {"FATORCONVERSAO"}}},
         },
         {},
         {},
         {},
         // The items are rewritten by their key.
         {"ITEMORDEMPRODUCAO"}},
        {"DefinirLoteEmUso",
         {},
         {{"LOTE", {{"LOTEINTERNO"}, {"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"CODIGOFILIAL"}, {"QUANTIDADELOTE"}, {"QUANTIDADECOMPROMETIDALOTE"}, {"DATAENTRADALOTE"}, {"DATAVALIDADELOTE"}, {"LOTEEMUSO"}}}},
         {},
         {},
         {}},
    };
}

}  // namespace requisitos
}  // namespace rd
