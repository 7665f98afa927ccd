/*
 * Builds the list of what each catalogue migration area needs: its source selects, the target
 * tables and columns it uses, and further names such as PROXIMO_GRUPO. Column lists come from the
 * tabela functions declared at the top, or are written out here where an area uses only a few
 * columns of a table. The helpers fill in entries that differ in a few arguments, and catalogo()
 * gathers them all. Columns an area adds itself are flagged criadaPelaArea before the entry is
 * stored.
 */
#include "migration/engine/Requisitos.h"

#include "migration/catalogue/ConsultasOrigem.h"
#include "migration/catalogue/ProdutoOrigem.h"

#include "data/Text.h"

#include <string>

namespace rd {

const std::string& sqlDadosProdutoAcabado();
requisitos::Tabela tabelaGrupo();
requisitos::Tabela tabelaGrupoAcabado();
requisitos::Tabela tabelaProduto();
requisitos::Tabela tabelaFornecedor();
requisitos::Tabela tabelaFormaFarmaceutica();
requisitos::Tabela tabelaCodigoBarra();

namespace requisitos {
namespace {

// Found or created by name, cut to 50 characters.
const Tabela kBairro{"BAIRRO", {{"CODIGOBAIRRO"}, {"NOMEBAIRRO", 50}}};
const Tabela kCidade{"CIDADE", {{"CODIGOCIDADE"}, {"NOMECIDADE", 50}}};
// The products find their group by the source group code the groups keep,
// and create a group for a sector that has none.
const Tabela kGrupoSetor{"GRUPO", {{"CODIGOGRUPO"}, {"DESCRICAOGRUPO", 50}, {"TIPOGRUPO"}, {"SETORFC", 4}}};

// The column the groups add when it is missing.
Tabela criandoSetor(Tabela t) {
    // Names are compared in lower case, so SETORFC matches too; a table without the column comes
    // back unchanged.
    for (Coluna& c : t.colunas)
        if (text::lower(c.nome) == "setorfc") c.criadaPelaArea = true;
    return t;
}

// kGrupoSetor goes in without criandoSetor, so SETORFC is not flagged here as a column these areas
// add.
Area produtos(const char* rotina, const std::string& sql) {
    return {rotina,
            {{"qu_DadosProduto", sql}},
            {
            tabelaProduto(),
                kGrupoSetor,
            },
            {"PROXIMO_PRODUTO", "PROXIMO_GRUPO"},
            {"somente_caracteres_normais"},
            {{"ed_Dolar", "Cotação Dolar:", Leitura::Cotacao}, {"ed_Paralelo", "Cotação Paralelo:", Leitura::Cotacao}}};
}

// The table arrives by value and is moved on, so flagging its column changes no other copy.
Area grupos(const char* rotina, const char* nome, const char* sql, Tabela grupo) {
    return {rotina,
            {{nome, sql}},
            {criandoSetor(std::move(grupo))},
            {"PROXIMO_GRUPO"},
            {},
            {}};
}

}  // namespace

std::vector<Area> catalogo() {
    return {
        grupos("MigrarGrupos", "qu_DadosGrupo", sqlDadosGrupo(), tabelaGrupo()),
        grupos("MigrarGruposAcabados", "qu_DadosGrupoAcabado", sqlDadosGrupoAcabado(), tabelaGrupoAcabado()),
        {"MigrarFornecedores",
         {{"qu_DadosFornecedor", sqlDadosFornecedor()}},
         {
            tabelaFornecedor(),
             kBairro,
             kCidade,
         },
         {"PROXIMO_FORNECEDOR"},
         {"somente_caracteres_normais"},
         {}},
        produtos("MigrarProdutos", ProdutoOrigem::sqlDadosProduto()),
        produtos("MigrarProdutosAcabados", sqlDadosProdutoAcabado()),
        {"MigrarCodigosBarras",
         {{"qu_DadosCodigoBarra", sqlDadosCodigoBarra()}},
         {
            tabelaCodigoBarra(),
             {"PRODUTO", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}}},
         },
         {"PROXIMO_PRODUTOCODIGOBARRA"},
         {},
         {}},
        {"MigrarFormasFarmaceuticas",
         {{"qu_DadosFormaFarmaceutica", sqlDadosFormaFarmaceutica()}},
         {
            [] {
                 // The area adds the source form's column when it is missing.
                 Tabela t = tabelaFormaFarmaceutica();
                 // The flag is set on a local copy, in a lambda run on the spot, because the
                 // braced list takes a finished Tabela.
                 for (Coluna& c : t.colunas)
                     if (text::lower(c.nome) == "id_forma_farmaceutica") c.criadaPelaArea = true;
                 return t;
             }(),
         },
         {},
         {"create_attribute_if_not_exists"},
         {}},
    };
}

}  // namespace requisitos
}  // namespace rd
