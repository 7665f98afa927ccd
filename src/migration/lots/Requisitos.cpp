#include "migration/engine/Requisitos.h"

#include "migration/lots/Lotes.h"

#include <deque>
#include <string>

namespace rd {

requisitos::Tabela tabelaLote();
requisitos::Tabela tabelaLoteSemTestes();
requisitos::Tabela tabelaLoteHomeopatia();

namespace requisitos {
namespace {

// The page of one kind of lot: its controls end in `s`. The lots create the
// target branch they name; the other kinds need it there already, and a
// source branch.
Area lote(const char* rotina, const char* nome, const char* sql, const char* s, bool criaFilial, Tabela escrita) {
    static std::deque<std::string> nomes;  // the controls' names live as long as the program
    auto controle = [&](const char* base) { return nomes.emplace_back(std::string(base) + s).c_str(); };
    return {rotina,
            {{nome, sql}},
            {
            std::move(escrita),
                {"PRODUTO", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"DESCRICAOPRODUTO"}, {"CLASSETERAPEUTICA"}}},
                {"GRUPO", {{"CODIGOGRUPO"}, {"TIPOGRUPO"}}},
                {"FORNECEDOR", {{"CODIGOFORNECEDOR"}}},
                {"FILIAL", {{"CODIGOFILIAL"}, {"NOMEFILIAL", criaFilial ? 50 : 0}}},
            },
            {"PROXIMO_LOTE"},
            {},
            {{controle("ed_FilialAlternate"), "Filial Origem:", criaFilial ? Leitura::InteiroOuZero : Leitura::FilialOrigem},
             {controle("ed_FilialSolenne"), "Filial Solenne:", criaFilial ? Leitura::FilialCriada : Leitura::FilialExistente},
             {controle("ed_FornecedorInterno"), "Fornecedor Interno:", Leitura::Inteiro}}};
}

}  // namespace

std::vector<Area> lotes() {
    return {
        lote("MigrarLotes", "qu_DadosLote", lotes::kDadosLote, "", true, tabelaLote()),
        lote("MigrarLotesSemiAcabado", "qu_DadosLote", lotes::kDadosLote, "S", false, tabelaLoteSemTestes()),
        lote("MigrarLotesEmbalagem", "qu_DadosLote", lotes::kDadosLote, "E", false, tabelaLoteSemTestes()),
        lote("MigrarLotesHomeopatia", "qu_DadosLoteHomeopatia", lotes::sqlDadosLoteHomeopatia(), "H", false, tabelaLoteHomeopatia()),
    };
}

}  // namespace requisitos
}  // namespace rd
