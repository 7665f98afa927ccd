#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace rd;

namespace {

class LoteEstadoTest : public test::MigrationTest<> {
protected:
    explicit LoteEstadoTest(int code = 19) : MigrationTest("lote_estado", code) {}

    std::string texto(const std::string& sql) {
        const Value v = target.query(sql).first().at(0);
        return v.isNull() ? "NULL" : v.asText();
    }
    // Every column of every row of a table, one text, for before/after comparisons.
    std::string tabela(const std::string& nome, const std::string& ordem) {
        return texto("select string_agg(t::text, ' | ' order by " + ordem + ") from data." + nome + " t");
    }
    std::string comprometida(int lote) {
        return texto("select quantidadecomprometidalote from data.lote where loteinterno = " + std::to_string(lote));
    }
    // The written columns of one item.
    std::map<std::string, std::string> item(int numero, int sequencia) {
        ResultSet rs = target.query(
            "select loteinterno, quantidadeunidadeestoque, quantidadecomprometidalote,"
            " quantidadesemfatoritemordem, quantidadepesadaitemordem, fatorcorrecaoitemordem, statusvalidadelote"
            " from data.itemordemproducao where anoordemproducao = 2024 and numeroordemproducao = :N"
            " and itemordemproducao = :S",
            {{"N", numero}, {"S", sequencia}});
        std::map<std::string, std::string> out;
        if (rs.rowCount() != 1) {
            ADD_FAILURE() << rs.rowCount() << " items " << numero << "/" << sequencia;
            return out;
        }
        for (std::size_t c = 0; c < rs.columns().size(); ++c) {
            const Value& v = rs.first().at(c);
            out[rs.columns()[c]] = v.isNull() ? "NULL" : v.asText();
        }
        return out;
    }
    std::string validadeOrdem(int numero) {
        return texto("select to_char(validadeordemproducao, 'YYYY-MM-DD HH24:MI') from data.ordemproducao"
                     " where anoordemproducao = 2024 and numeroordemproducao = " + std::to_string(numero));
    }
};

class LoteEmUsoTest : public LoteEstadoTest {
protected:
    LoteEmUsoTest() : LoteEstadoTest(20) {}
};

// Products 100 and 300 in grams, 200 stocked in kg (kg→g 1000), 400 without
// lots, 500 with a lot whose validity is its entry date.
// Lots: 1 in use for 100, 2 expiring earlier but not in use; 3 in use for
// 300 but short, 4 and 5 (factor 2, the earlier validity) to choose from, 6
// expired; 8 for 200; 9 for 500.
const char* const kOrdens =
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0);"
    "INSERT INTO unidade VALUES ('g', 'Grama', 0), ('kg', 'Quilo', 0);"
    "INSERT INTO unidadeconversao VALUES ('kg', 'g', 1000), ('g', 'mg', 0.001);"
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, siglaunidadeestoque) VALUES"
    " (1, 1, 100, 'ALFA', 'g'), (2, 1, 200, 'BETA', 'kg'), (3, 1, 300, 'GAMA', 'g'),"
    " (4, 1, 400, 'SEM LOTE', 'g'), (5, 1, 500, 'DELTA', 'g');"
    "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, quantidadelote, quantidadecomprometidalote,"
    " fatorcorrecaolote, dataentradalote, datavalidadelote, loteemuso) VALUES"
    " (1, 1, 100, 10, 0, NULL, current_date - 10, current_date + 200, 1),"
    " (2, 1, 100, 10, 0, NULL, current_date - 10, current_date + 30, 0),"
    " (3, 1, 300, 1, 0, NULL, current_date - 10, current_date + 300, 1),"
    " (4, 1, 300, 10, 0, NULL, current_date - 10, current_date + 100, 0),"
    " (5, 1, 300, 10, 0, 2, current_date - 10, current_date + 50, 0),"
    " (6, 1, 300, 100, 0, NULL, current_date - 100, current_date - 1, 0),"
    " (8, 1, 200, 5, 0, NULL, '2024-01-01', '2099-06-30', 0),"
    " (9, 1, 500, 10, 0, NULL, '2099-03-01', '2099-03-01', 0);"
    "INSERT INTO ordemproducao VALUES (2024, 1, NULL, NULL), (2024, 2, NULL, '2099-12-31'),"
    " (2024, 3, NULL, '2099-12-31');"
    "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao, codigogrupo,"
    " codigoproduto, loteinterno, quantidadeunidadeestoque, quantidadecomprometidalote, observacaoitemordem) VALUES"
    " (2024, 1, 1, 1, 100, NULL, 2, 0, 'A'), (2024, 1, 2, 1, 300, NULL, 3, 0, 'B'),"
    " (2024, 1, 3, 1, 400, NULL, 1, 0, 'C'), (2024, 1, 4, 1, 100, 2, 3, 0, 'D'),"
    " (2024, 2, 1, 1, 200, NULL, 0.5, 0, 'E'), (2024, 3, 1, 1, 500, NULL, 4, 0, 'F');";

}  // namespace

TEST_F(LoteEstadoTest, ItemsTakeTheirLotsCommitTheirQuantitiesAndShortenTheOrder) {
    openThenAddRows("", kOrdens);
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Seta Lote em Ordem",
                                                 "Lotes Encontrados: 3 | Gravados: 6", ""}));
    EXPECT_TRUE(progressStarted("Setar Lote em Ordem", "3"));
    EXPECT_TRUE(imported());

    using Item = std::map<std::string, std::string>;
    // The lot in use, though another expires earlier.
    EXPECT_EQ(item(1, 1), (Item{{"loteinterno", "1"}, {"quantidadeunidadeestoque", "2"},
                                {"quantidadecomprometidalote", "2"}, {"quantidadesemfatoritemordem", "2"},
                                {"quantidadepesadaitemordem", "2"}, {"fatorcorrecaoitemordem", "0"},
                                {"statusvalidadelote", "NULL"}}));
    // The lot in use is short: the earliest valid lot with room for the
    // quantity times its factor, the expired one passed over.
    EXPECT_EQ(item(1, 2), (Item{{"loteinterno", "5"}, {"quantidadeunidadeestoque", "6"},
                                {"quantidadecomprometidalote", "6"}, {"quantidadesemfatoritemordem", "3"},
                                {"quantidadepesadaitemordem", "6"}, {"fatorcorrecaoitemordem", "2"},
                                {"statusvalidadelote", "NULL"}}));
    // No lot qualifies.
    EXPECT_EQ(item(1, 3), (Item{{"loteinterno", "NULL"}, {"quantidadeunidadeestoque", "1"},
                                {"quantidadecomprometidalote", "0"}, {"quantidadesemfatoritemordem", "NULL"},
                                {"quantidadepesadaitemordem", "NULL"}, {"fatorcorrecaoitemordem", "NULL"},
                                {"statusvalidadelote", "1"}}));
    // An item with its lot keeps it and commits its quantity there.
    EXPECT_EQ(item(1, 4)["loteinterno"], "2");
    EXPECT_EQ(item(1, 4)["quantidadecomprometidalote"], "3");
    EXPECT_EQ(item(1, 4)["statusvalidadelote"], "NULL");
    // Half a kilo weighs 500 grams.
    EXPECT_EQ(item(2, 1)["loteinterno"], "8");
    EXPECT_EQ(item(2, 1)["quantidadepesadaitemordem"], "500");
    EXPECT_EQ(item(2, 1)["quantidadesemfatoritemordem"], "500");
    EXPECT_EQ(item(2, 1)["quantidadeunidadeestoque"], "0,5");
    EXPECT_EQ(item(3, 1)["loteinterno"], "9");

    const std::map<int, std::string> comprometidas = {{1, "2"}, {2, "3"}, {3, "0"}, {4, "0"}, {5, "6"},
                                                      {6, "0"}, {8, "0,5"}, {9, "4"}};
    for (const auto& [lote, quantidade] : comprometidas) EXPECT_EQ(comprometida(lote), quantidade) << lote;

    // Shortened to the lot's validity; not by a lot valid until its entry
    // date; an order without a validity keeps none.
    EXPECT_EQ(validadeOrdem(2), "2099-06-30 00:00");
    EXPECT_EQ(validadeOrdem(3), "2099-12-31 00:00");
    EXPECT_EQ(validadeOrdem(1), "NULL");
    EXPECT_EQ(texto("select string_agg(observacaoitemordem, '' order by numeroordemproducao, itemordemproducao)"
                    " from data.itemordemproducao"),
              "ABCDEF");

    // A second pass finds every item committed and adds nothing.
    const std::string lotes = tabela("lote", "loteinterno");
    const std::string itens = tabela("itemordemproducao", "numeroordemproducao, itemordemproducao");
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Seta Lote em Ordem",
                                                 "Lotes Encontrados: 3 | Gravados: 6", ""}));
    EXPECT_EQ(tabela("lote", "loteinterno"), lotes);
    EXPECT_EQ(tabela("itemordemproducao", "numeroordemproducao, itemordemproducao"), itens);
}

// An order of a branch takes a lot of that branch only: the lot in use of
// another branch, and the earlier lots of another branch or of none, are
// passed over; a branch without a lot leaves its item without one. An order
// without a branch takes any branch's.
TEST_F(LoteEstadoTest, AnOrderOfABranchTakesALotOfItsBranch) {
    openThenAddRows("",
                    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0);"
                    "INSERT INTO unidade VALUES ('g', 'Grama', 0);"
                    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, siglaunidadeestoque)"
                    " VALUES (1, 1, 100, 'ALFA', 'g');"
                    "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, codigofilial, quantidadelote,"
                    " quantidadecomprometidalote, fatorcorrecaolote, dataentradalote, datavalidadelote, loteemuso)"
                    " VALUES (11, 1, 100, 1, 10, 0, NULL, current_date - 10, current_date + 200, 1),"
                    " (12, 1, 100, 2, 10, 0, NULL, current_date - 10, current_date + 100, 0),"
                    " (13, 1, 100, 1, 10, 0, NULL, current_date - 10, current_date + 30, 0),"
                    " (14, 1, 100, NULL, 10, 0, NULL, current_date - 10, current_date + 10, 0),"
                    " (15, 1, 100, 4, 10, 0, NULL, current_date - 10, current_date + 300, 1),"
                    " (16, 1, 100, 4, 10, 0, NULL, current_date - 10, current_date + 20, 0);"
                    "INSERT INTO ordemproducao (anoordemproducao, numeroordemproducao, codigofilial,"
                    " validadeordemproducao) VALUES (2024, 1, 2, NULL), (2024, 2, 1, NULL), (2024, 3, 3, NULL),"
                    " (2024, 4, NULL, NULL), (2024, 5, 4, NULL);"
                    "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao,"
                    " codigogrupo, codigoproduto, loteinterno, quantidadeunidadeestoque, quantidadecomprometidalote)"
                    " VALUES (2024, 1, 1, 1, 100, NULL, 2, 0), (2024, 2, 1, 1, 100, NULL, 2, 0),"
                    " (2024, 3, 1, 1, 100, NULL, 2, 0), (2024, 4, 1, 1, 100, NULL, 2, 0),"
                    " (2024, 5, 1, 1, 100, NULL, 12, 0);");
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    struct Caso {
        int ordem;
        const char* lote;
        const char* status;
    };
    for (const Caso& c : std::vector<Caso>{
             {1, "12", "NULL"},  // branch 2: its one lot, not the in-use lot of branch 1
             {2, "11", "NULL"},  // branch 1: its lot in use
             {3, "NULL", "1"},   // branch 3 has none
             {4, "11", "NULL"},  // no branch: the first lot in use of any
             {5, "NULL", "1"},   // branch 4's lots are short, branch 1's and none's are not its own
         }) {
        const auto i = item(c.ordem, 1);
        EXPECT_EQ(i.at("loteinterno"), c.lote) << c.ordem;
        EXPECT_EQ(i.at("statusvalidadelote"), c.status) << c.ordem;
    }
    const std::map<int, std::string> comprometidas = {{11, "4"}, {12, "2"}, {13, "0"}, {14, "0"}, {15, "0"}, {16, "0"}};
    for (const auto& [lote, quantidade] : comprometidas) EXPECT_EQ(comprometida(lote), quantidade) << lote;
}

// An item whose lot already holds its quantity to the fourth decimal adds
// nothing to its lot, but, as every item with a lot, ends with its stock
// quantity as its committed quantity; one that differs there commits its
// quantity again.
TEST_F(LoteEstadoTest, CommittedQuantitiesAreComparedToFourDecimals) {
    openThenAddRows("", std::string(kOrdens) +
                            "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, quantidadelote,"
                            " quantidadecomprometidalote, dataentradalote, datavalidadelote, loteemuso) VALUES"
                            " (16, 1, 100, 10, 4, current_date - 10, current_date + 200, 0);"
                            "INSERT INTO ordemproducao VALUES (2024, 4, NULL, NULL);"
                            "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao,"
                            " codigogrupo, codigoproduto, loteinterno, quantidadeunidadeestoque,"
                            " quantidadecomprometidalote) VALUES"
                            " (2024, 4, 1, 1, 100, 16, 4.00004, 4), (2024, 4, 2, 1, 100, 2, 1.0002, 1.0001),"
                            " (2024, 4, 3, 1, 100, 16, 2, 2);");
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    using Item = std::map<std::string, std::string>;
    EXPECT_EQ(item(4, 1), (Item{{"loteinterno", "16"}, {"quantidadeunidadeestoque", "4,00004"},
                                {"quantidadecomprometidalote", "4,00004"}, {"quantidadesemfatoritemordem", "NULL"},
                                {"quantidadepesadaitemordem", "NULL"}, {"fatorcorrecaoitemordem", "NULL"},
                                {"statusvalidadelote", "NULL"}}));
    EXPECT_EQ(item(4, 3)["quantidadecomprometidalote"], "2");
    EXPECT_EQ(comprometida(16), "4");
    EXPECT_EQ(item(4, 2)["quantidadecomprometidalote"], "1,0002");
    // Lot 2: item 4 of order 1 (3) and the second item of order 4.
    EXPECT_EQ(comprometida(2), "4,0002");
    EXPECT_EQ(block()[1], "Lotes Encontrados: 4 | Gravados: 9");
}

TEST_F(LoteEstadoTest, ItemsAreFoundByTheKeyTheCatalogueGives) {
    // Two items alike in order and sequence, told apart by their own key.
    openThenAddRows("", std::string(kOrdens) +
                            "ALTER TABLE itemordemproducao DROP CONSTRAINT itemordemproducao_pkey;"
                            "ALTER TABLE itemordemproducao ADD COLUMN \"Id Item\" serial PRIMARY KEY;"
                            "UPDATE itemordemproducao SET itemordemproducao = 1 WHERE numeroordemproducao = 1;");
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(texto("select string_agg(coalesce(loteinterno::text, '-'), ',' order by \"Id Item\")"
                    " from data.itemordemproducao"),
              "1,5,-,2,8,9");
    EXPECT_EQ(comprometida(1), "2");
    EXPECT_EQ(comprometida(5), "6");
}

TEST_F(LoteEstadoTest, AFailureInMidOrderKeepsEachStoredItemWithItsLotAndARunAfterItAddsNothingTwice) {
    // The second item is refused with the lot it was given.
    openThenAddRows("", std::string(kOrdens) +
                            "ALTER TABLE itemordemproducao ADD CONSTRAINT recusa"
                            " CHECK (loteinterno IS DISTINCT FROM 5);");
    DefinirLoteEmOrdem(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao setar lote em ordem!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("recusa"), std::string::npos);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Setar Lote em Ordem", "Erro ao executar", ""}));
    EXPECT_FALSE(imported());
    // The item before it is stored with its lot; the refused one's lot is
    // untouched, and nothing after it is stored.
    EXPECT_EQ(item(1, 1)["loteinterno"], "1");
    EXPECT_EQ(comprometida(1), "2");
    EXPECT_EQ(item(1, 2)["loteinterno"], "NULL");
    EXPECT_EQ(comprometida(5), "0");
    EXPECT_EQ(comprometida(2), "0");
    EXPECT_EQ(item(2, 1)["loteinterno"], "NULL");

    target.exec("ALTER TABLE data.itemordemproducao DROP CONSTRAINT recusa");
    ui.messages.clear();
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    const std::map<int, std::string> comprometidas = {{1, "2"}, {2, "3"}, {5, "6"}, {8, "0,5"}, {9, "4"}};
    for (const auto& [lote, quantidade] : comprometidas) EXPECT_EQ(comprometida(lote), quantidade) << lote;
    EXPECT_EQ(validadeOrdem(2), "2099-06-30 00:00");
    EXPECT_TRUE(imported());
}

TEST_F(LoteEstadoTest, ThousandsOfItemsCostNoRoundTripPerItem) {
    std::string sql = kOrdens;
    sql += "UPDATE lote SET quantidadelote = 1000000;"
           "INSERT INTO ordemproducao SELECT 2025, n, NULL, '2099-12-31' FROM generate_series(1, 300) n;"
           "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao, codigogrupo,"
           " codigoproduto, quantidadeunidadeestoque, quantidadecomprometidalote)"
           " SELECT 2025, o, i, 1, (ARRAY[100, 200, 300, 400, 500])[1 + (o + i) % 5], 0.25, 0"
           " FROM generate_series(1, 300) o, generate_series(1, 10) i;";
    openThenAddRows("", sql);
    const auto before = target.stats();
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Lotes Encontrados: 303 | Gravados: 3006");
    // The writes travel in pipelined segments: far below one wait per item.
    EXPECT_LT(target.stats().roundTrips - before.roundTrips, 3006 / 20);
    // And in blocks: far below one statement per item.
    EXPECT_LT(target.stats().statements - before.statements, 3006 / 50);
    EXPECT_EQ(texto("select count(*) from data.itemordemproducao where loteinterno is not null"), "2405");
}

// A refusal in the middle of a later block: the block is written again row
// by row, so the items before the refused one are stored with their lots, as
// row by row, and nothing from it on.
TEST_F(LoteEstadoTest, ARefusalInALaterBlockLeavesWhatRowByRowLeaves) {
    std::string sql = kOrdens;
    sql += "UPDATE lote SET quantidadelote = 1000000;"
           "INSERT INTO ordemproducao SELECT 2025, n, NULL, '2099-12-31' FROM generate_series(1, 300) n;"
           "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao, codigogrupo,"
           " codigoproduto, quantidadeunidadeestoque, quantidadecomprometidalote)"
           " SELECT 2025, o, i, 1, (ARRAY[100, 200, 300, 400, 500])[1 + (o + i) % 5], 0.25, 0"
           " FROM generate_series(1, 300) o, generate_series(1, 10) i;"
           "ALTER TABLE itemordemproducao ADD CONSTRAINT recusa CHECK (NOT (anoordemproducao = 2025 AND"
           " numeroordemproducao = 40 AND itemordemproducao = 2 AND loteinterno IS NOT NULL));";
    openThenAddRows("", sql);
    DefinirLoteEmOrdem(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("recusa"), std::string::npos) << ui.messages[0];
    EXPECT_FALSE(imported());
    // Item 2 of order 40 (product 300, the 440th row walked, in the second
    // block) is refused.
    EXPECT_EQ(texto("select count(*) from data.itemordemproducao where anoordemproducao = 2025 and loteinterno is not null"
                    " and (numeroordemproducao > 40 or (numeroordemproducao = 40 and itemordemproducao >= 2))"),
              "0");
    EXPECT_EQ(texto("select count(*) from data.itemordemproducao where anoordemproducao = 2025 and"
                    " (numeroordemproducao < 40 or (numeroordemproducao = 40 and itemordemproducao < 2))"
                    " and loteinterno is null and codigoproduto <> 400"),
              "0");
    // Every stored item's quantity is in its lot, and no lot holds more.
    EXPECT_EQ(texto("select sum(quantidadecomprometidalote) from data.lote"),
              texto("select sum(quantidadecomprometidalote) from data.itemordemproducao where loteinterno is not null"));
}

// A block is stored while the next is walked; the block on its way when the
// next orders are read (the 1349th row walked is refused, in the sixth
// block, and only the order's validity of the 500th order is walked after
// that block) ends the pass there, as row by row: nothing walked after the
// refused item is stored, that order's validity neither.
TEST_F(LoteEstadoTest, ARefusalInTheBlockOnItsWayWhenTheNextOrdersAreReadEndsThePassThere) {
    openThenAddRows("",
                    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0);"
                    "INSERT INTO unidade VALUES ('g', 'Grama', 0);"
                    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, siglaunidadeestoque)"
                    " VALUES (1, 1, 100, 'ALFA', 'g');"
                    "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, quantidadelote,"
                    " quantidadecomprometidalote, dataentradalote, datavalidadelote, loteemuso) VALUES"
                    " (1, 1, 100, 100000, 0, current_date - 10, current_date + 30, 1);"
                    "INSERT INTO ordemproducao SELECT 2025, n, NULL, '2099-12-31' FROM generate_series(1, 600) n;"
                    // Order n has 1 + n % 3 items: the first read's 500 orders are 1501 rows.
                    "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao,"
                    " codigogrupo, codigoproduto, quantidadeunidadeestoque, quantidadecomprometidalote)"
                    " SELECT 2025, o, i, 1, 100, 1, 0 FROM generate_series(1, 600) o, generate_series(1, 3) i"
                    " WHERE i <= 1 + o % 3;"
                    "ALTER TABLE itemordemproducao ADD CONSTRAINT recusa CHECK (NOT (numeroordemproducao = 450"
                    " AND itemordemproducao = 1 AND loteinterno IS NOT NULL));");
    DefinirLoteEmOrdem(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("recusa"), std::string::npos) << ui.messages[0];
    EXPECT_FALSE(imported());
    const std::string antes = "select count(*) from data.itemordemproducao where numeroordemproducao < 450";
    EXPECT_EQ(texto(antes + " and loteinterno = 1"), texto(antes));
    EXPECT_EQ(texto("select count(*) from data.itemordemproducao where numeroordemproducao >= 450"
                    " and loteinterno is not null"),
              "0");
    EXPECT_EQ(comprometida(1), texto(antes));
    // Each order before the refused one took its lot's validity; none from it on.
    EXPECT_EQ(texto("select count(*) from data.ordemproducao where validadeordemproducao = current_date + 30"), "449");
    EXPECT_EQ(texto("select to_char(validadeordemproducao, 'YYYY-MM-DD') from data.ordemproducao"
                    " where numeroordemproducao = 500"),
              "2099-12-31");
}

// More orders than one read holds: the orders are walked in their key's
// order, whatever order they were stored in, each with its own items, the
// lots' state carried from one read to the next; items of an order that is
// not there, inside a read's range and after the last, are left alone.
TEST_F(LoteEstadoTest, OrdersReadInBlocksAreWalkedInTheirKeysOrder) {
    openThenAddRows("",
                    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0);"
                    "INSERT INTO unidade VALUES ('g', 'Grama', 0);"
                    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, siglaunidadeestoque)"
                    " VALUES (1, 1, 100, 'ALFA', 'g');"
                    // Lot 1, in use, holds the first 1500 items walked; lot 2 the rest.
                    "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, quantidadelote,"
                    " quantidadecomprometidalote, dataentradalote, datavalidadelote, loteemuso) VALUES"
                    " (1, 1, 100, 1500, 0, current_date - 10, current_date + 200, 1),"
                    " (2, 1, 100, 100000, 0, current_date - 10, current_date + 30, 0);"
                    // Stored the later half first, and without order 500.
                    "INSERT INTO ordemproducao SELECT 2025, n, NULL, '2099-12-31' FROM generate_series(1101, 551, -1) n;"
                    "INSERT INTO ordemproducao SELECT 2025, n, NULL, '2099-12-31' FROM generate_series(1, 550) n"
                    " WHERE n <> 500;"
                    "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao,"
                    " codigogrupo, codigoproduto, quantidadeunidadeestoque, quantidadecomprometidalote)"
                    " SELECT 2025, o, i, 1, 100, 1, 0 FROM generate_series(1, 1101) o, generate_series(1, 2) i"
                    " UNION ALL SELECT 2025, 2000, 1, 1, 100, 1, 0;");
    DefinirLoteEmOrdem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Lotes Encontrados: 1100 | Gravados: 2200");
    EXPECT_TRUE(progressStarted("Setar Lote em Ordem", "1100"));
    // Orders 1 to 751 (without 500) hold 1500 items.
    EXPECT_EQ(texto("select string_agg(distinct coalesce(loteinterno::text, '-') || ':' || case when"
                    " numeroordemproducao in (500, 2000) then 'sem ordem' when numeroordemproducao <= 751"
                    " then 'ate 751' else 'depois' end, ',') from data.itemordemproducao"),
              "-:sem ordem,1:ate 751,2:depois");
    EXPECT_EQ(comprometida(1), "1500");
    EXPECT_EQ(comprometida(2), "700");
    // Each order takes the validity of its own items' lot.
    EXPECT_EQ(texto("select count(*) from data.ordemproducao where validadeordemproducao = current_date + 30"), "350");
    EXPECT_EQ(texto("select count(*) from data.ordemproducao where validadeordemproducao = current_date + 200"), "750");
}

// Lots of product 100 in branches 1 and 2 and without a branch, and of
// product 300 in branch 1 with no free quantity.
const char* const kLotesEmUso =
    "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, codigofilial, quantidadelote,"
    " quantidadecomprometidalote, dataentradalote, datavalidadelote, loteemuso) VALUES"
    " (1, 1, 100, 1, 10, 0, current_date - 5, current_date + 100, 0),"
    " (2, 1, 100, 1, 10, 0, current_date - 3, current_date + 50, 0),"
    " (3, 1, 100, 1, 10, 0, current_date - 8, current_date + 50, 0),"
    " (4, 1, 100, 1, 5, 5, current_date - 9, current_date + 10, 1),"
    " (5, 1, 100, 2, 10, 0, current_date - 1, current_date + 20, 0),"
    " (6, 1, 100, 2, 10, 0, current_date - 1, current_date + 30, 1),"
    " (7, 1, 100, NULL, 10, 0, current_date - 1, current_date + 40, 0),"
    " (8, 1, 100, NULL, 10, 0, current_date - 1, current_date + 60, 1),"
    " (9, 1, 100, NULL, 10, 0, current_date - 1, current_date + 70, 1),"
    " (10, 1, 300, 1, 2, 2, current_date - 1, current_date + 70, 1);";

TEST_F(LoteEmUsoTest, OneLotInUsePerProductAndBranchALotWithoutBranchAmongItsOwn) {
    openThenAddRows("", kLotesEmUso);
    DefinirLoteEmUso(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Seta Lote em Uso",
                                                 "Lotes Encontrados: 4 | Gravados: 3", ""}));
    EXPECT_TRUE(progressStarted("Setar Lote em Uso", "4"));
    EXPECT_TRUE(imported());
    // Branch 1: the earliest validity and, of those, the earliest entry;
    // branch 2: the earliest validity; no branch: its own lots only; product
    // 300 has no lot with free quantity.
    EXPECT_EQ(texto("select string_agg(loteinterno::text, ',' order by loteinterno) from data.lote where loteemuso = 1"),
              "3,5,7");
    EXPECT_EQ(texto("select count(*) from data.lote where loteemuso = 0"), "7");
}

// A lot without a group matches neither the reset nor the choice, as its
// key is compared by "=": it keeps its state, in use or not, even with free
// quantity, and the others of its product are still reset.
TEST_F(LoteEmUsoTest, ALotWithoutGroupKeepsItsState) {
    openThenAddRows("", std::string(kLotesEmUso) +
                            "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, codigofilial, quantidadelote,"
                            " quantidadecomprometidalote, dataentradalote, datavalidadelote, loteemuso) VALUES"
                            " (11, NULL, 100, 1, 0, 0, NULL, NULL, 1),"
                            " (12, NULL, 100, 1, 10, 0, current_date - 1, current_date + 10, 0),"
                            " (13, NULL, 100, 3, 10, 0, current_date - 1, current_date + 10, 0);");
    DefinirLoteEmUso(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Lotes Encontrados: 6 | Gravados: 3");
    EXPECT_EQ(texto("select string_agg(loteinterno::text, ',' order by loteinterno) from data.lote where loteemuso = 1"),
              "3,5,7,11");
}

TEST_F(LoteEmUsoTest, ARefusedStatementEndsThePassWithItsMessage) {
    openThenAddRows("", std::string(kLotesEmUso) + "ALTER TABLE lote ADD CONSTRAINT recusa CHECK (loteemuso <> 1 OR loteinterno <> 5);");
    DefinirLoteEmUso(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao setar lote em uso!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("recusa"), std::string::npos);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Setar Lote em uso", "Erro ao executar", ""}));
    EXPECT_FALSE(imported());
}

// Hundreds of products and branches are written a block per statement, with
// the state the row-by-row form leaves: one lot in use per product and
// branch, the earliest validity among those with free quantity.
TEST_F(LoteEmUsoTest, HundredsOfProductsAreWrittenInBlocks) {
    openThenAddRows("", "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, codigofilial, quantidadelote,"
                        " quantidadecomprometidalote, dataentradalote, datavalidadelote, loteemuso)"
                        " SELECT p * 10 + l, 1, p, 1 + p % 2, 10, CASE WHEN l = 1 THEN 10 ELSE 0 END,"
                        " current_date - 5, current_date + 100 - l, CASE WHEN l = 2 THEN 1 ELSE 0 END"
                        " FROM generate_series(1, 600) p, generate_series(1, 3) l;");
    const auto before = target.stats();
    DefinirLoteEmUso(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Lotes Encontrados: 600 | Gravados: 600");
    EXPECT_LT(target.stats().statements - before.statements, 600 / 20);
    // Lot 1 has no free quantity; of lots 2 (in use before) and 3, the
    // second expires first.
    EXPECT_EQ(texto("select count(*) from data.lote where loteemuso = 1 and loteinterno % 10 = 3"), "600");
    EXPECT_EQ(texto("select count(*) from data.lote where loteemuso = 1"), "600");
}

