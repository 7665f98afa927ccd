/*
 * Lists, for each catalogue migration, the source query it reads, the target tables and columns it
 * touches, and the sequences, database routines and screen options it relies on. Nothing is
 * checked or run here: catalogo only builds the descriptions and returns them. The lists are
 * written by hand, apart from the migrations themselves, so a column or option that a migration
 * starts to use must be added here as well.
 */
#include "migration/engine/Requisitos.h"

#include "migration/catalogue/ConsultasOrigem.h"
#include "migration/catalogue/ProdutoOrigem.h"

#include <string>

namespace rd {

// Must stay in rd and outside requisitos: declared inside, it would name a different function from
// the one ProdutosAcabados.cpp defines, and linking would fail.
const std::string& sqlDadosProdutoAcabado();

namespace requisitos {
namespace {

// These shared tables are built at start-up, so catalogo should not be called from the initializer
// of another file's global, which may run before them.
const Tabela kBairro{"BAIRRO", {{"CODIGOBAIRRO"}, {"NOMEBAIRRO"}}};
const Tabela kCidade{"CIDADE", {{"CODIGOCIDADE"}, {"NOMECIDADE"}}};
// The products find their group by the source group code.
const Tabela kGrupoSetor{"GRUPO", {{"CODIGOGRUPO"}, {"TIPOGRUPO"}, {"SETORFC", 4, true}}};

// Both product migrations write the same columns and read the same two quotes, so they differ only
// in routine name and SQL. The query is listed as qu_DadosProduto in either case. The two option
// names are those Cotacoes::ler reads, and have to match it letter for letter.
Area produtos(const char* rotina, const std::string& sql) {
    return {rotina,
            {{"qu_DadosProduto", sql}},
            {
            {"PRODUTO", {{"IDPRODUTO"}, {"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"DESCRICAOPRODUTO", 50}, {"DESCRICAOROTULOPRODUTO", 50}, {"VALORCUSTOPRODUTO"}, {"CUSTOREFERENCIAPRODUTO"}, {"FATORREFERENCIAPRODUTO"}, {"SIGLAUNIDADE", 10}, {"SIGLAUNIDADEESTOQUE", 10}, {"DOSEMAXIMAPRODUTO"}, {"CALCULOPRODUTO"}, {"FATORCORRECAOPRODUTO"}, {"DILUICAOPRODUTO"}, {"DENSIDADEPRODUTO"}, {"FATORUIPRODUTO"}, {"ULTIMACOMPRAPRODUTO"}, {"CODIGOBARRAPRODUTO", 14}, {"IDDCB"}, {"CODIGODCB", 10}, {"IDNCM"}, {"CODIGONCM", 10}, {"CLASSETERAPEUTICA"}, {"CODIGOLISTACONTROLADO", 10}, {"CODIGOCAS", 20}, {"CODIGOFORNECEDOR"}, {"SITUACAOTRIBUTARIAPRODUTO"}, {"ALIQUOTAICMSPRODUTO"}, {"INATIVOPRODUTO"}, {"OBSERVACAOPRODUTO"}, {"OBSERVACAOVENDAPRODUTO"}}},
                kGrupoSetor,
            },
            {"PROXIMO_PRODUTO", "PROXIMO_GRUPO"},
            {"somente_caracteres_normais"},
            {{"ed_Dolar", "Cotação Dolar:", Leitura::Cotacao}, {"ed_Paralelo", "Cotação Paralelo:", Leitura::Cotacao}}};
}

// The group migrations share one target list and differ in routine, query name and SQL. SETORFC
// has the same entry here as in kGrupoSetor, because the products later find their group through
// what is written in it; a change to one belongs in the other.
Area grupos(const char* rotina, const char* nome, const char* sql) {
    // The source casts the description to 50 characters and the code to 4.
    return {rotina,
            {{nome, sql}},
            {{"GRUPO",
              {{"CODIGOGRUPO"}, {"DESCRICAOGRUPO", 50}, {"TIPOGRUPO"}, {"COMISSAOGRUPO"}, {"PERCENTUALDESCONTOGRUPO"},
               {"SETORFC", 4, true}}}},
            {"PROXIMO_GRUPO"},
            {},
            {}};
}

}  // namespace

// Builds a new vector on each call. A table may appear under several migrations with different
// columns: the bar codes list just the two key columns of PRODUTO, while the product entries list
// every column they use. An empty list, as in the last entry, means that the migration names
// nothing of that kind.
std::vector<Area> catalogo() {
    return {
        grupos("MigrarGrupos", "qu_DadosGrupo", sqlDadosGrupo()),
        grupos("MigrarGruposAcabados", "qu_DadosGrupoAcabado", sqlDadosGrupoAcabado()),
        {"MigrarFornecedores",
         {{"qu_DadosFornecedor", sqlDadosFornecedor()}},
         {
            {"FORNECEDOR", {{"CODIGOFORNECEDOR"}, {"CODIGOCIDADE"}, {"CODIGOBAIRRO"}, {"NOMEFORNECEDOR", 50}, {"ENDERECOFORNECEDOR", 50}, {"NUMEROENDERECOFORNECEDOR"}, {"COMPLEMENTOFORNECEDOR", 20}, {"CEPFORNECEDOR"}, {"DDDFORNECEDOR", 4}, {"TELEFONEFORNECEDOR", 20}, {"FAXFORNECEDOR", 20}, {"EMAILFORNECEDOR", 60}, {"CONTATOFORNECEDOR", 50}, {"CNPJFORNECEDOR", 14}, {"IEFORNECEDOR", 20}, {"AGENCIAFORNECEDOR"}, {"CONTAFORNECEDOR"}, {"RESPONSAVELTECNICOFORNECEDOR"}, {"ALVARASANITARIOFORNECEDOR"}, {"AUTORIZACAOFUNCIONAMENTOFORNEC"}, {"AUTORIZACAOESPECIALFORNECEDOR"}, {"CODIGOBANCO"}, {"HOMEPAGEFORNECEDOR", 60}, {"TELEFONECONTATOFORNECEDOR"}, {"SIGLAESTADO"}, {"CADASTROFARMACIAFORNECEDOR"}, {"CPFFORNECEDOR", 11}}},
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
            {"produtocodigobarra", {{"codigogrupo"}, {"codigoproduto"}, {"codigobarra"}, {"idprodutocodigobarra"}}},
             {"PRODUTO", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}}},
         },
         {"PROXIMO_PRODUTOCODIGOBARRA"},
         {},
         {}},
        {"MigrarFormasFarmaceuticas",
         {{"qu_DadosFormaFarmaceutica", sqlDadosFormaFarmaceutica()}},
         {
            {"FORMAFARMACEUTICA", {{"CODIGOFORMA"}, {"DESCRICAOFORMA", 50}, {"TIPOFORMA"}, {"VALIDADEFORMA"}, {"VALORMINIMOFORMA"}, {"USOFORMA", 20}, {"CUSTOADICIONALFORMA"}, {"ID_FORMA_FARMACEUTICA", 2, true}}},
         },
         {},
         {"create_attribute_if_not_exists"},
         {}},
    };
}

}  // namespace requisitos
}  // namespace rd
