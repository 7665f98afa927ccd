/*
 * Holds the fixed list of migration areas, tying each check box to its caption, functionality
 * code, validation name and the routines to run for it. The position in the list is the order of
 * execution, not the number in the first column: row 16 stands between 8 and 9. Options::defaults
 * walks the same list to create an unchecked entry for each box, so a new row here also gains its
 * option, and findRunRow looks a row up by that control name.
 */
#include "migration/engine/RunTable.h"

#include "migration/engine/Migrations.h"
#include "data/Text.h"

namespace rd {

// Areas whose routine is not in this build yet keep their row with a null
// routine; the run says so and goes on.
const std::vector<RunRow>& runTable() {
    // Built once, on the first call, and constant afterwards, so references and row pointers taken
    // from it stay valid until the program ends. The code column is not a unique key: the three
    // standard formula rows share 6, and two product rows share 22. Option names must stay
    // distinct even when case is ignored, because Options stores its entries under the lower-case
    // name and the lookup below stops at the first match. A row may list several routines, as the
    // client row does with clients ahead of patients.
    static const std::vector<RunRow> table = {
        {1, "cb_Grupo", "Grupo", 2, "Importar Grupo", {{"MigrarGrupos", &MigrarGrupos}}},
        {2, "cb_GrupoAcabado", "Grupo Acabado", 2, "Importar Grupo Acabado", {{"MigrarGruposAcabados", &MigrarGruposAcabados}}},
        {3, "cb_Fornecedor", "Fornecedor", 12, "Importar Fornecedor", {{"MigrarFornecedores", &MigrarFornecedores}}},
        {4, "cb_Produto", "Produto", 3, "Importar Produto", {{"MigrarProdutos", &MigrarProdutos}}},
        {5, "cb_Acabado", "Prod. Acabado", 3, "Importar Produto Acabado", {{"MigrarProdutosAcabados", &MigrarProdutosAcabados}}},
        {6, "cb_CodigoBarra", "Código Barras", 3, "Importar Código Barras", {{"MigrarCodigosBarras", &MigrarCodigosBarras}}},
        {7, "cb_Medico", "Médico", 4, "Importar Medico", {{"MigrarMedicos", &MigrarMedicos}}},
        {8, "cb_Cliente", "Cliente/Paciente", 5, "Importar Cliente", {{"MigrarClientes", &MigrarClientes}, {"MigrarPacientes", &MigrarPacientes}}},
        // The standard formulas look the forms up, so the forms run first.
        {16, "cb_formafarmaceutica", "Forma Farmacêutica", 21, "Importar Forma Farmaceutica", {{"MigrarFormasFarmaceuticas", &MigrarFormasFarmaceuticas}}},
        {9, "cb_FormulaPadrao", "Fórmula Padrão", 6, "Importar Formula Padrao", {{"MigrarFormulasPadrao", &MigrarFormulasPadrao}}},
        {10, "cb_FormulaPadraoOficinais", "Fórmula Padrão Oficinais", 6, "Importar Formula Padrao Oficinais", {{"MigrarFormulasPadraoOficinais", &MigrarFormulasPadraoOficinais}}},
        {11, "cb_FormulaPadraoConjugada", "Fórmula Padrão Conjugada", 6, "Importar Formula Padrao Conjugada", {{"MigrarFormulasPadraoConjugadas", &MigrarFormulasPadraoConjugadas}}},
        {12, "cb_Lote", "Lote", 7, "Importar Lote", {{"MigrarLotes", &MigrarLotes}}},
        {13, "cb_LoteSemiAcabado", "Lote Semi-Acabado", 9, "Importar Lote Semi Acabado", {{"MigrarLotesSemiAcabado", &MigrarLotesSemiAcabado}}},
        {14, "cb_LoteEmbalagem", "Lote Embalagem", 10, "Importar Lote Embalagem", {{"MigrarLotesEmbalagem", &MigrarLotesEmbalagem}}},
        {15, "cb_LoteHomeopatia", "Lote Homeopatia", 8, "Importar Lote Homeopatia", {{"MigrarLotesHomeopatia", &MigrarLotesHomeopatia}}},
        {17, "cb_venda", "Venda", 11, "Importar Venda", {{"MigrarVendas", &MigrarVendas}}},
        {18, "cb_Convenio", "Convenio", 13, "Importar Convenio", {{"MigrarConvenios", &MigrarConvenios}}},
        {19, "cb_atualizapreco", "Atualiza Preço", 1, "Atualizar Valores", {{"AtualizarPrecos", &AtualizarPrecos}}},
        {20, "cb_descricaorotulo", "Descricao Rotulo", 14, "Acertar Descrição Rotulo", {{"AcertarDescricaoRotulo", &AcertarDescricaoRotulo}}},
        {21, "cb_DescricaoProduto", "Descricao Produto", 22, "Acertar Descrição Produto", {{"AcertarDescricaoProduto", &AcertarDescricaoProduto}}},
        {22, "cb_CustoVendaProduto", "Custo/Venda Produto", 22, "Acertar Custo/Venda Produto", {{"AcertarCustoVendaProduto", &AcertarCustoVendaProduto}}},
        {23, "cb_estoqueminimo", "Estoque Mínimo", 15, "Acertar Estoque Minimo", {{"AcertarEstoqueMinimo", &AcertarEstoqueMinimo}}},
        {24, "cb_incompatibilidade", "Incompatibilidade", 16, "Importar Incompatibilidade", {{"MigrarIncompatibilidades", &MigrarIncompatibilidades}}},
        {25, "cb_enderecoEntregaCliente", "Endereço Entrega Cliente", 17, "Importar Endereço Entrega Cliente", {{"MigrarEnderecosEntrega", &MigrarEnderecosEntrega}}},
        {26, "cb_AcertaSinonimo", "Acerta Sinonimos", 18, "Acertar Sinonimos", {{"AcertarSinonimos", &AcertarSinonimos}}},
        {27, "cb_DefineLoteOrdem", "Definir Lote em Ordem", 19, "Setar Lote em Ordem", {{"DefinirLoteEmOrdem", &DefinirLoteEmOrdem}}},
        {28, "cb_LoteUso", "Lote em Uso", 20, "Setar Lote em Uso", {{"DefinirLoteEmUso", &DefinirLoteEmUso}}},
    };
    return table;
}

// Both sides are lowered before comparing, so "CB_GRUPO" finds the row of "cb_Grupo". The result
// points into the shared table: the caller must not delete it and has to test for null before
// using it.
const RunRow* findRunRow(const std::string& option) {
    const std::string wanted = text::lower(option);
    for (const RunRow& row : runTable())
        if (text::lower(row.option) == wanted) return &row;
    return nullptr;
}

}  // namespace rd
