/*
 * Checks two migration passes against real source and target databases: one copies product
 * synonyms, the other pairs of incompatible products. Each test seeds both sides with
 * openThenAddRows, calls the pass with the fixture's ctx, then compares the target rows, the UI
 * messages, the log block and the mark that records a finished pass. The passes treat a refused
 * row differently: a duplicate synonym ends its pass with an error, while a refused pair is passed
 * over and the rest still goes in.
 */
#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rd;

namespace {

// The base receives 18 as this fixture's code, while the incompatibility pass is marked under 16;
// its tests therefore ask marcada(16) instead of imported().
class SinonimosTest : public test::MigrationTest<> {
protected:
    SinonimosTest() : MigrationTest("sinonimos", 18) {}

    // Turns each row into one string with columns joined by "|", so a whole result compares as a
    // list. Nulls read NULL and decimals carry a comma: 1.25 becomes "1,25". Row order is the
    // query's, so a query that can return several rows needs an ORDER BY.
    std::vector<std::string> linhas(const std::string& sql) {
        std::vector<std::string> out;
        const ResultSet rs = target.query(sql);
        for (const Row r : rs) {
            std::string linha;
            for (std::size_t c = 0; c < rs.columns().size(); ++c)
                linha += (c ? "|" : "") + (r.at(c).isNull() ? std::string("NULL") : r.at(c).asText());
            out.push_back(linha);
        }
        return out;
    }
    bool marcada(int codigo) { return MigrationControl(target, ui).FuncionalidadeImportada(codigo); }
};

// Products 100 (groups 1 and 7), 200, 300 in the target; 400 only in the source.
const char* const kProdutos =
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (100, 1, 'ACIDO');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (200, 1, 'BASE');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (300, 2, 'CERA');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (400, 2, 'SEM DESTINO');";

// Groups differ from the source on purpose: product 300 is in group 2 there and in group 9 here,
// and the tests expect 9, so the group written is the target's. Product 100 is in two groups, and
// the expected rows use group 1.
const char* const kDestino =
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto) VALUES"
    " (1, 1, 100), (2, 7, 100), (3, 1, 200), (4, 9, 300);";

// Synonym 41 hangs on product 400, which the target lacks, so three of the four rows are expected
// to arrive.
const char* const kSinonimos =
    "INSERT INTO T_MATERIA_PRIMA_SINONIMO VALUES (11, 100, 'VITAMINA C', 1.25);"
    "INSERT INTO T_MATERIA_PRIMA_SINONIMO VALUES (12, 100, 'ASCORBICO', NULL);"
    "INSERT INTO T_MATERIA_PRIMA_SINONIMO VALUES (31, 300, 'CERA BRANCA', 2);"
    "INSERT INTO T_MATERIA_PRIMA_SINONIMO VALUES (41, 400, 'SEM PRODUTO', 1);";

}  // namespace

TEST_F(SinonimosTest, SynonymsOfProductsInTheTarget) {
    openThenAddRows(std::string(kProdutos) + kSinonimos, kDestino);
    AcertarSinonimos(ctx);
    // The streamed text is evaluated only when the assertion fails, so messages[0] is never read
    // from an empty list.
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Missing factor: 1. The columns the pass does not set take their defaults.
    EXPECT_EQ(linhas("select codigogrupo, codigoproduto, codigosinonimo, descricaosinonimo, descricaorotulosinonimo,"
                     " fatorequivalenciasinonimo, inativosinonimo from data.sinonimo order by codigosinonimo"),
              (std::vector<std::string>{"1|100|11|VITAMINA C|VITAMINA C|1,25|0", "1|100|12|ASCORBICO|ASCORBICO|1|0",
                                        "9|300|31|CERA BRANCA|CERA BRANCA|2|0"}));
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Acerta Sinonimos",
                                                 "Produtos Encontrados: 4 | Gravados: 3", ""}));
    EXPECT_TRUE(progressStarted("Acertar Sinonimos", "4"));
    EXPECT_EQ(ui.banners, std::vector<std::string>{"Carregando dados..."});
    EXPECT_TRUE(imported());
}

// Synonym 31 is already in the target. The pass writes 11 and 12, then fails on 31; the two
// earlier rows stay, so rows are not undone together, but the pass is not marked as imported and
// ctx.failures goes up by one.
TEST_F(SinonimosTest, AnExistingSynonymEndsThePassKeepingThoseSavedBefore) {
    openThenAddRows(std::string(kProdutos) + kSinonimos,
                    std::string(kDestino) +
                        "INSERT INTO sinonimo (codigosinonimo, codigogrupo, codigoproduto) VALUES (31, 9, 300);");
    AcertarSinonimos(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind with position 0 tests the beginning of the text, since what follows the heading comes
    // from the error.
    EXPECT_EQ(ui.messages[0].rfind("Erro ao acerta sinonimos!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("sinonimo"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Acerta Sinonimos", "Erro ao executar", ""}));
    EXPECT_EQ(linhas("select codigosinonimo from data.sinonimo order by 1"),
              (std::vector<std::string>{"11", "12", "31"}));
    EXPECT_FALSE(imported());
    EXPECT_EQ(ctx.failures, 1);
}

namespace {

// 100 is incompatible with 200 twice over, with 400 (not in the target), with
// itself (the target refuses it) and, in another group kind, with 300; 200 with 100.
const char* const kIncompatibilidades =
    "INSERT INTO FC03300 VALUES (100, 200, 3);"
    "INSERT INTO FC03300 VALUES (100, 400, 3);"
    "INSERT INTO FC03300 VALUES (100, 100, 3);"
    "INSERT INTO FC03300 VALUES (100, 200, 3);"
    "INSERT INTO FC03300 VALUES (100, 300, 3);"
    "INSERT INTO FC03300 VALUES (100, 300, 1);"
    "INSERT INTO FC03300 VALUES (200, 100, 3);"
    "INSERT INTO FC03300 VALUES (400, 100, 3);";

}  // namespace

TEST_F(SinonimosTest, IncompatibilitiesAreNotDoubledAndARefusedPairIsPassedOver) {
    openThenAddRows(std::string(kProdutos) + kIncompatibilidades, kDestino);
    const char* pares =
        "select codigogrupo, codigoproduto, codigogrupoincompatibilidade, codigoprodutoincompatibilidade"
        " from data.incompatibilidade order by 1, 2, 3, 4";
    // Of the eight source rows three pairs remain. The repeated 100-200 and 100-300 rows give one
    // pair each, 100-100 is refused, and the two rows naming 400 have no target product.
    const std::vector<std::string> esperados{"1|100|1|200", "1|100|9|300", "1|200|1|100"};
    // The second pass runs over the first one's result and must leave the same three pairs, so
    // repeating the migration adds nothing.
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        MigrarIncompatibilidades(ctx);
        EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
        EXPECT_EQ(linhas(pares), esperados);
        // The written count is the number of source products read.
        EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Incompatibilidades",
                                                     "Encontrados: 4 | Gravados: 4", ""}));
        EXPECT_TRUE(progressStarted("Importar Incompatibilidades", "4"));
        EXPECT_TRUE(marcada(16));
    }
}

// More pairs in one block than the target takes unanswered: the refused
// one, sent first, surfaces while the others are still being sent.
TEST_F(SinonimosTest, ARefusedPairAheadOfAFullPipelineIsPassedOver) {
    // The self-pair of 1000 comes first and is the one the target refuses; 100 valid pairs, 1001
    // to 1100, follow it for the same product.
    std::string origem = "INSERT INTO FC03300 VALUES (1000, 1000, 3);";
    std::string destino = "INSERT INTO produto (idproduto, codigogrupo, codigoproduto) VALUES (1000, 1, 1000)";
    for (int p = 1000; p <= 1100; ++p) {
        const std::string n = std::to_string(p);
        origem += "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (" + n + ", 1, 'P" + n + "');";
        // Product 1000 still needs its source row above, but its target row and its self-pair are
        // already in the opening strings.
        if (p == 1000) continue;
        origem += "INSERT INTO FC03300 VALUES (1000, " + n + ", 3);";
        destino += ", (" + n + ", 1, " + n + ")";
    }
    openThenAddRows(origem, destino + ";");
    MigrarIncompatibilidades(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Count, lowest and highest together show that no pair sent after the refused one was lost:
    // 100 rows from 1001 to 1100.
    EXPECT_EQ(linhas("select count(*), min(codigoprodutoincompatibilidade), max(codigoprodutoincompatibilidade) "
                     "from data.incompatibilidade where codigoproduto = 1000"),
              std::vector<std::string>{"100|1001|1100"});
    EXPECT_TRUE(marcada(16));
}

// Unlike a refused pair, a source table that cannot be read ends the pass: one message naming the
// table, an error in the log and no mark for code 16.
TEST_F(SinonimosTest, IncompatibilitiesWithoutTheirSourceTableFail) {
    openThenAddRows(std::string(kProdutos) + "DROP TABLE FC03300;", kDestino);
    MigrarIncompatibilidades(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("FC03300"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Incompatibilidades", "Erro ao executar", ""}));
    EXPECT_FALSE(marcada(16));
}
