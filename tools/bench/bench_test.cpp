#include "Bench.h"
#include "Generator.h"

#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <map>

using namespace rd;

namespace {

// An area's own tables are always listed; any other it did not grow is not.
long long grown(const bench::AreaResult& a, const std::string& table) {
    for (const bench::TableGrowth& g : a.written)
        if (g.table == table) return g.rows;
    return 0;
}

// A tiny shop through every built area: each writes the rows the shop holds
// for it, reads the same rows bare and copies what it wrote.
TEST(Bench, EveryAreaRunWritesTheShopsRows) {
    std::string user = test::environment("REDODERIVI_TEST_FBUSER");
    ConnectionSettings file{"embedded", 0, test::tempDir("bench") + "/loja.fdb", user.empty() ? "SYSDBA" : user,
                            test::environment("REDODERIVI_TEST_FBPASSWORD")};
    bench::Shop shop = bench::generateShop(file, {0.01, 7}, RD_BENCH_FIXTURES, RD_BENCH_DDL);
    ASSERT_GT(shop.tableRows["T_ORC_MATERIA_PRIMA"], 0);

    ConnectionSettings source = test::overServer(file);
    if (source.host.empty()) source = file;
    bench::BenchResult result = bench::runBench(source, test::freshTargetDatabase(), test::tempDir("bench-work"), shop);

    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected = {
        {"cb_Grupo", {{"grupo", "cb_Grupo"}}},
        {"cb_GrupoAcabado", {{"grupo", "cb_GrupoAcabado"}}},
        {"cb_Fornecedor", {{"fornecedor", "cb_Fornecedor"}}},
        {"cb_Produto", {{"produto", "cb_Produto"}}},
        {"cb_CodigoBarra", {{"produtocodigobarra", "cb_CodigoBarra"}}},
        {"cb_Medico", {{"medico", "cb_Medico"}}},
        {"cb_Cliente", {{"cliente", "cb_Cliente"}, {"paciente", "cb_Cliente/pacientes"}}},
        {"cb_formafarmaceutica", {{"formafarmaceutica", "cb_formafarmaceutica"}}},
        {"cb_FormulaPadrao", {{"formulapadrao", "cb_FormulaPadrao"}, {"itemformulapadrao", "cb_FormulaPadrao/itens"}}},
        {"cb_FormulaPadraoOficinais",
         {{"formulapadrao", "cb_FormulaPadraoOficinais"}, {"itemformulapadrao", "cb_FormulaPadraoOficinais/itens"}}},
        {"cb_FormulaPadraoConjugada",
         {{"formulapadrao", "cb_FormulaPadraoConjugada"}, {"itemformulapadrao", "cb_FormulaPadraoConjugada/itens"}}},
        {"cb_Lote", {{"lote", "cb_Lote"}, {"filial", "cb_Lote/filial"}}},
        {"cb_LoteSemiAcabado", {{"lote", "cb_LoteSemiAcabado"}}},
        {"cb_LoteEmbalagem", {{"lote", "cb_LoteEmbalagem"}}},
        {"cb_LoteHomeopatia", {{"lote", "cb_LoteHomeopatia"}}},
        {"cb_Convenio", {{"convenio", "cb_Convenio"}}},
        {"cb_enderecoEntregaCliente", {{"cliente_endereco_entrega", "cb_enderecoEntregaCliente"}}},
        {"cb_venda",
         {{"venda", "cb_venda"},
          {"formulavenda", "cb_venda/formulas"},
          {"itemformulavenda", "cb_venda/itens"},
          {"embalagemformula", "cb_venda/embalagens"},
          {"paciente", "cb_venda/pacientes"},
          {"medico", "cb_venda/medicos"},
          {"filial", "cb_venda/filiais"}}},
        {"cb_atualizapreco", {{"produto (rewritten)", "cb_atualizapreco"}}},
        {"cb_descricaorotulo", {{"produto (rewritten)", "cb_descricaorotulo"}}},
        {"cb_DescricaoProduto", {{"produto (rewritten)", "cb_DescricaoProduto"}}},
        {"cb_CustoVendaProduto", {{"produto (rewritten)", "cb_CustoVendaProduto"}}},
        {"cb_estoqueminimo", {{"produto (rewritten)", "cb_estoqueminimo"}}},
        {"cb_incompatibilidade", {{"incompatibilidade", "cb_incompatibilidade"}}},
        {"cb_AcertaSinonimo", {{"sinonimo", "cb_AcertaSinonimo"}}},
        {"cb_DefineLoteOrdem",
         {{"ordemproducao (rewritten)", "cb_DefineLoteOrdem"},
          {"itemordemproducao (rewritten)", "cb_DefineLoteOrdem/itens"},
          {"lote (rewritten)", "cb_DefineLoteOrdem/lotes"}}},
        {"cb_LoteUso", {{"lote (rewritten)", "cb_LoteUso"}}},
    };
    int ran = 0;
    for (const bench::AreaResult& a : result.areas) {
        if (!a.ran) continue;
        ++ran;
        SCOPED_TRACE(a.option);
        EXPECT_EQ(a.note, "");
        auto e = expected.find(a.option);
        ASSERT_NE(e, expected.end()) << "an area with no expectation ran";
        for (const auto& [table, key] : e->second) {
            EXPECT_EQ(grown(a, table), shop.expectedWritten.at(key)) << table;
            // Only the bar codes find nothing to write in this shop.
            if (a.option != "cb_CodigoBarra") EXPECT_GT(shop.expectedWritten.at(key), 0) << key;
        }
        EXPECT_GT(a.sourceRows, 0);
        // The lot-state corrections read the target only.
        if (a.option == "cb_DefineLoteOrdem" || a.option == "cb_LoteUso") {
            EXPECT_EQ(a.sourceStatements, 0);
            EXPECT_EQ(a.sourceFetches, 0);
        } else {
            EXPECT_GT(a.sourceStatements, 0);
            EXPECT_GT(a.sourceFetches, 0);
        }
        if (a.writtenRows() > 0) EXPECT_GT(a.targetRoundTrips, 0);
        EXPECT_EQ(a.copiedRows, a.writtenRows());
    }
    EXPECT_EQ(ran, static_cast<int>(expected.size()));
}

}  // namespace
