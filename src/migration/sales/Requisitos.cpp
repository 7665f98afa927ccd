/*
 * Builds the requirements of the sales area: its source queries, the tables and columns it
 * touches, and its two date inputs. vendas() takes the queries from consultasVendas(), four tables
 * from functions declared here, and writes the other tables inline. The sale table goes through
 * venda() first, which marks two of its columns as created by the area.
 */
#include "migration/engine/Requisitos.h"

#include "migration/sales/ConsultasOrigem.h"
#include "data/Text.h"

namespace rd {

// These four belong to rd, not to rd::requisitos. Their definitions have to stay in that namespace
// with these exact signatures, or the program no longer links.
requisitos::Tabela tabelaVenda();
requisitos::Tabela tabelaFormulaVenda();
requisitos::Tabela tabelaItemFormulaVenda();
requisitos::Tabela tabelaEmbalagemFormula();

namespace requisitos {

namespace {

// The sales add the source's sale number and branch, with their index, when missing.
Tabela venda() {
    Tabela t = tabelaVenda();
    // Each column is taken by reference, since a mark set on a copy would be lost. The name is
    // lowered before comparing, so NUMEROVENDAFC matches too; a table with neither column comes
    // back unchanged.
    for (Coluna& c : t.colunas)
        if (text::lower(c.nome) == "numerovendafc" || text::lower(c.nome) == "codigofilialfc") c.criadaPelaArea = true;
    return t;
}

}  // namespace

// The nested braces fill Area by position, so a new entry must go into the right list and the
// lists must keep their order. A number after a column name is a text length, as the 100 of
// DESCRICAOPOSOLOGIA, which goes with a text cut to 100 characters.
std::vector<Area> vendas() {
    const ConsultasVendas c = consultasVendas();
    return {
        {"MigrarVendas",
         {{"qu_BuscaFiliais", c.filiais}, {"FC12000", c.vendas}, {"FC12100", c.formulas}, {"FC12110", c.materiasPrimas}},
         {
             // The placeholder product of items whose product is gone, and the
             // group, costs and reference factors the items are priced by.
             {"PRODUTO", {{"IDPRODUTO"}, {"CODIGOGRUPO"}, {"CODIGOPRODUTO"}, {"DESCRICAOPRODUTO"}, {"DESCRICAOROTULOPRODUTO"}, {"CALCULOPRODUTO"}, {"SIGLAUNIDADE"}, {"SIGLAUNIDADEESTOQUE"}, {"CODIGOBARRAPRODUTO"}, {"ULTIMACOMPRAPRODUTO"}, {"CURVAABCPRODUTO"}, {"VALORCUSTOPRODUTO"}, {"FATORREFERENCIAPRODUTO"}, {"ESTOQUEMINIMOPRODUTO"}, {"DENSIDADEPRODUTO"}, {"ALIQUOTAICMSPRODUTO"}, {"SITUACAOTRIBUTARIAPRODUTO"}, {"CUSTOREFERENCIAPRODUTO"}, {"INATIVOPRODUTO"}, {"CUSTOMEDIOPRODUTO"}, {"PRODUTONOVARTIS"}, {"ORIGEMMERCADORIA"}}},
             venda(),
             tabelaFormulaVenda(),
             tabelaItemFormulaVenda(),
             tabelaEmbalagemFormula(),
             {"VENDEDOR", {{"CODIGOVENDEDOR"}, {"NOMEVENDEDOR"}}},
             {"FILIAL", {{"CODIGOFILIAL"}, {"NOMEFILIAL"}}},
             // A patient created from its client takes the client's documents.
             {"CLIENTE", {{"CODIGOCLIENTE"}, {"NUMERODOCUMENTOCLIENTE"}, {"ORGAOEXPEDIDORCLIENTE"}, {"DATAEXPEDICAOCLIENTE"}, {"DATANASCIMENTOCLIENTE"}, {"RGCLIENTE"}, {"UFEXPEDIDORCLIENTE"}, {"CPFCNPJCLIENTE"}, {"GENERO"}}},
             {"PACIENTE", {{"IDPACIENTE"}, {"CODIGOCLIENTE"}, {"NOME", 60}, {"NOMEROTULO", 30}, {"NUMERODOCUMENTO"}, {"ORGAOEXPEDIDOR"}, {"DATAEXPEDICAO"}, {"DATANASCIMENTO"}, {"RG", 20}, {"UFEXPEDIDOR"}, {"CPFCNPJ", 18}, {"GENERO"}, {"OBSERVACAO"}, {"ACAO"}}},
             {"MEDICO", {{"CODIGOMEDICO"}, {"NOMEMEDICO", 50}}},
             {"FORMAFARMACEUTICA", {{"CODIGOFORMA"}, {"TIPOFORMA"}, {"USOFORMA"}, {"ID_FORMA_FARMACEUTICA"}}},
             {"GRUPO", {{"CODIGOGRUPO"}, {"TIPOGRUPO"}}},
             {"UNIDADE", {{"SIGLAUNIDADE"}, {"DESCRICAOUNIDADE"}, {"TIPOUNIDADE"}}},
             {"SINONIMO", {{"CODIGOPRODUTO"}, {"CODIGOSINONIMO"}}},
             {"METODO", {{"CODIGOMETODO"}, {"DESCRICAOMETODO"}}},
             // The source cuts the dosage text to 100 characters.
             {"POSOLOGIA", {{"CODIGOPOSOLOGIA"}, {"DESCRICAOPOSOLOGIA", 100}, {"CAPSULASDIAPOSOLOGIA"}}},
             {"TAXAENTREGA", {{"CODIGOTAXAENTREGA"}, {"DESCRICAOTAXAENTREGA"}, {"VALORTAXAENTREGA"}}},
         },
         {"PROXIMA_VENDA", "PROXIMO_POSOLOGIA", "PROXIMO_VENDEDOR", "PROXIMO_PRODUTO", "PROXIMO_METODO",
          "PROXIMO_PACIENTE", "PROXIMO_MEDICO"},
         {"somente_caracteres_normais"},
         {{"ed_DataInicial", "Data Inicial:", Leitura::Data}, {"ed_DataFinal", "Data Final:", Leitura::Data}},
         {},
         {{"ed_DataInicial", "ed_DataFinal"}}},
    };
}

}  // namespace requisitos
}  // namespace rd
