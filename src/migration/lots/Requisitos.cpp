#include "migration/engine/Requisitos.h"

#include "migration/lots/Lotes.h"

#include <deque>
#include <string>

namespace rd::requisitos {
namespace {

// The page of one kind of lot: its controls end in `s`. The lots create the
// target branch they name; the other kinds need it there already, and a
// source branch.
Area lote(const char* rotina, const char* nome, const char* sql, const char* s, bool criaFilial) {
    static std::deque<std::string> nomes;  // the controls' names live as long as the program
    auto controle = [&](const char* base) { return nomes.emplace_back(std::string(base) + s).c_str(); };
    return {rotina,
            {{nome, sql}},
            {
            {"LOTE", {{"LOTEINTERNO"}, {"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"LOTEFORNECEDOR"}, {"CODIGOFORNECEDOR"}, {"DATAENTRADALOTE"}, {"DATAFABRICACAOLOTE"}, {"DATAVALIDADELOTE"}, {"PROCEDENCIALOTE"}, {"FATORCORRECAOLOTE"}, {"DENSIDADELOTE"}, {"QUANTIDADELOTE"}, {"QUANTIDADECOMPROMETIDALOTE"}, {"CODIGOFILIAL"}, {"DINAMIZACAOLOTE"}, {"METODOLOTE"}, {"LOTEEMUSO"}, {"FATORUFC"}, {"FATORUI"}, {"FATORUTR"}}},
                {"PRODUTO", {{"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"DESCRICAOPRODUTO"}, {"CLASSETERAPEUTICA"}}},
                {"GRUPO", {{"CODIGOGRUPO"}, {"TIPOGRUPO"}}},
                {"FORNECEDOR", {{"CODIGOFORNECEDOR"}}},
                {"FILIAL", {{"CODIGOFILIAL"}, {"NOMEFILIAL"}}},
            },
            {"PROXIMO_LOTE"},
            {},
            {{controle("ed_FilialAlternate"), "Filial Origem:", criaFilial ? Leitura::InteiroOuZero : Leitura::FilialOrigem},
             {controle("ed_FilialSolenne"), "Filial Solenne:", criaFilial ? Leitura::InteiroOuZero : Leitura::FilialExistente},
             {controle("ed_FornecedorInterno"), "Fornecedor Interno:", Leitura::Inteiro}}};
}

}  // namespace

std::vector<Area> lotes() {
    return {
        lote("MigrarLotes", "qu_DadosLote", lotes::kDadosLote, "", true),
        lote("MigrarLotesSemiAcabado", "qu_DadosLote", lotes::kDadosLote, "S", false),
        lote("MigrarLotesEmbalagem", "qu_DadosLote", lotes::kDadosLote, "E", false),
        lote("MigrarLotesHomeopatia", "qu_DadosLoteHomeopatia", lotes::sqlDadosLoteHomeopatia(), "H", false),
    };
}

}  // namespace rd::requisitos
