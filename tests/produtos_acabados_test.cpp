/*
 * Runs the finished-goods import and the bar-code migration from a Firebird source into a target
 * database, then compares the rows, messages, banners, log block, progress and VERIFICAR.TXT. A
 * case loads both databases with open, calls the migration on the shared ctx and reads the outcome
 * through target and ui. The variant's own statement is run once to see its failure reported; the
 * other product cases put a Firebird statement into the variant and call ImportarProdutos
 * directly. The bar-code cases with data place target products first, since a bar code is stored
 * only for a product found there.
 */
#include "harness/MigrationTest.h"
#include "migration/catalogue/ImportacaoProduto.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace rd;

namespace {

class AcabadosTest : public test::MigrationTest<> {
protected:
    AcabadosTest() : MigrationTest("acabados-log", 3) {}
    void SetUp() override { workDir_ = useTempWorkingDirectory("acabados"); }

    std::string workDir_;
};

// setval makes 21 the next group number. No row added here has type 2, so the import has to create
// the finished-goods group itself.
const char* const kTargetGroups =
    "ALTER TABLE data.grupo ADD setorfc varchar(5);"
    "INSERT INTO data.grupo VALUES (3, 'MATERIAS-PRIMAS', 0, 0, 0, '2');"
    "SELECT setval('data.proximo_grupo', 20);";

// The finished-goods layout is not a Firebird one; this statement delivers
// the product source row from T_PRODUTO so that the finished-products walk
// can be followed on the test source. Cost PRCOM is a third of VL_CUSTO (a
// value with more than 5 decimal places), stored cost PRCOMN from QT_MINIMA,
// sale price PRVEN from QT_MAXIMA.
const char* const kAcabadosNoFirebird =
    "select cast(P.CD_GRUPO as varchar(4)) as GRUPO, P.CD_PRODUTO as CDPRO, P.DS_PRODUTO as DESCR,\n"
    "  P.DS_PRODUTO as DESCRDET, P.DS_PRODUTO as DESCRPRD, '0' as SETOR, P.TP_UNIDADE as UNIDA,\n"
    "  P.TP_UNIDADE as UNIDM, cast(null as double precision) as FATORUI,\n"
    "  cast(P.VL_CUSTO as double precision) / 3 as PRCOM, cast(P.QT_MINIMA as double precision) as PRCOMN,\n"
    "  cast(P.QT_MAXIMA as double precision) as PRVEN, cast(null as double precision) as FATOR_PRECO,\n"
    "  cast(null as double precision) as EST_MIN, cast(null as double precision) as EST_MAX,\n"
    "  P.FT_DILUICAO as DILUICAO, 0 as CLASSE, '' as CLASSETERAP, '' as CDCAS,\n"
    "  cast(null as double precision) as DOMAX, cast(null as double precision) as DOMAXD, 'B' as MOEDA,\n"
    "  '' as OBS_ROTULO, P.DS_PROCEDIMENTO as COMPLEMENTO, '' as MENS_AVISO_REC, '' as CDFNR,\n"
    "  P.CD_DCB as CDDCB, cast(P.DT_ULT_ALT_PRECO as date) as DTCOM, LC.TP_PSICOTROPICO as PORTA,\n"
    "  P.NR_NCM as CLFISC, P.NR_DENSIDADE as DENSIDADE, cast(null as varchar(10)) as ALIQUOTAICMS,\n"
    "  P.TP_TRIBUTACAO as CST, P.CD_BARRA as EAN, P.CD_PRODUTO as PRO_PRO_ID\n"
    "from T_PRODUTO P\n"
    "left join T_PRODUTO_PSICOTROPICO LC on (P.CD_PSICOTROPICO = LC.CD_PSICOTROPICO)\n"
    "order by P.CD_GRUPO, P.CD_PRODUTO";

// Product 1 refers to list code 4, which has two rows, so the left join returns it twice: 3 rows
// for 2 products. Its figures become cost 0, stored cost 3.5 and sale 8; those of product 2 become
// 1/3, 1.5 and 0.667.
const char* const kAcabados =
    "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (4, 'A1', 'ENTORPECENTES');"
    "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (4, 'A2', 'ENTORPECENTES');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO, QT_MINIMA, QT_MAXIMA, "
    "FT_DILUICAO, CD_PSICOTROPICO) VALUES (1, 7, 'SABONETE', 'un', 0, 3.5, 8, 4, 4);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO, QT_MINIMA, QT_MAXIMA) "
    "VALUES (2, 9, 'XAMPU', 'un', 1, 1.5, 0.667);";

}  // namespace

TEST_F(AcabadosTest, FailsCleanlyOnAFirebirdSource) {
    open(kAcabados, kTargetGroups);
    // The source refuses the variant's own statement. The migration turns that into one message,
    // one log block and one counted failure instead of letting an exception out.
    MigrarProdutosAcabados(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the size check
    // below shows that more text follows the fixed part.
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar produto acabado!\r", 0), 0u) << ui.messages[0];
    EXPECT_GT(ui.messages[0].size(), std::string("Erro ao importar produto acabado!\r").size());
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Produto Acabado", "Erro ao executar", ""}));
    EXPECT_EQ(scalar("select count(*) from data.produto"), 0);
    EXPECT_FALSE(imported());
    EXPECT_EQ(ctx.failures, 1);
    EXPECT_EQ(test::readFile(workDir_ + "/VERIFICAR.TXT"), "");
    // Auto-commit back on means that the failed run left no transaction open on the target
    // connection.
    EXPECT_TRUE(target.autoCommit());
    // The banner shown for the refused statement does not stay on screen.
    EXPECT_EQ(ui.banners.back(), "Carregando dados...");
    EXPECT_FALSE(ui.bannerShown);
}

TEST_F(AcabadosTest, FinishedProductsGoToTheFinishedGoodsGroup) {
    open(kAcabados, kTargetGroups);
    VarianteImportacaoProduto v = VarianteProdutosAcabados();
    // Only the statement is exchanged; the rest of the variant stays as VarianteProdutosAcabados
    // built it.
    v.sqlOrigem = kAcabadosNoFirebird;
    ImportarProdutos(ctx, v);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    // No group of type 2: "ACABADO" is created once; the source groups 7 and
    // 9 have no target group and are not checked.
    ResultSet g = target.query("select codigogrupo, descricaogrupo from data.grupo where tipogrupo = 2");
    ASSERT_EQ(g.rowCount(), 1u);
    EXPECT_EQ(g.first()["descricaogrupo"].asText(), "ACABADO");
    ResultSet p = target.query("select * from data.produto order by codigoproduto");
    ASSERT_EQ(p.rowCount(), 2u);  // the repeated row of product 1 is skipped
    for (const Row& r : p) EXPECT_EQ(r["codigogrupo"].asInt(), g.first()["codigogrupo"].asInt());
    // Cost 0 and sale 8: the sale price is the reference; the stored cost is PRCOMN.
    EXPECT_DOUBLE_EQ(p.row(0)["valorcustoproduto"].asDouble(), 3.5);
    EXPECT_DOUBLE_EQ(p.row(0)["custoreferenciaproduto"].asDouble(), 8);
    EXPECT_DOUBLE_EQ(p.row(0)["fatorreferenciaproduto"].asDouble(), 0);
    // Prices as read, not rounded to 5 places.
    EXPECT_DOUBLE_EQ(p.row(1)["custoreferenciaproduto"].asDouble(), 1.0 / 3);
    // (0.667 - 1/3) * 100 / (1/3) is 100.1; a cost first rounded to 0.33333 would give about
    // 100.102, which this comparison would reject.
    EXPECT_DOUBLE_EQ(p.row(1)["fatorreferenciaproduto"].asDouble(), (0.667 - 1.0 / 3) * 100 / (1.0 / 3));
    EXPECT_DOUBLE_EQ(p.row(1)["valorcustoproduto"].asDouble(), 1.5);

    // Product 2 has no dilution factor, and product 1 comes twice but is written once, so a single
    // line is expected.
    const std::string linha = "Produto : " + g.first()["codigogrupo"].asText() + "-1 SABONETE Fator de correcao: 4\r\n";
    EXPECT_EQ(test::readFile(workDir_ + "/VERIFICAR.TXT"), linha);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Produtos Acabados",
                                                 "Produtos Acabados Encontrados: 3 | Gravados: 2", ""}));
    EXPECT_TRUE(progressStarted("Importar Produto Acabado", "3"));
    // Highest product code 2 plus the 2 written.
    EXPECT_EQ(scalar("select nextval('data.proximo_produto')"), 4);
    EXPECT_TRUE(imported());
}

// Every finished product goes to one group, so two source groups' product 1
// share a target key: the second is refused on every run, never taken for
// written because the first one's row holds its key.
TEST_F(AcabadosTest, TwoRowsOnOneTargetKeyTheSecondRefusedOnEveryRun) {
    // The mod 10 put in below turns the codes 1, 11 and 12 into 1, 1 and 2. In order of source
    // group, A is written, B meets A's key, and C, whose key is free, is not reached.
    open("INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO) VALUES (1, 7, 'A', 'un', 1);"
         "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO) VALUES (11, 9, 'B', 'un', 1);"
         "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO) VALUES (12, 9, 'C', 'un', 1);",
         kTargetGroups);
    VarianteImportacaoProduto v = VarianteProdutosAcabados();
    std::string sql = kAcabadosNoFirebird;
    const std::string cdpro = "P.CD_PRODUTO as CDPRO";
    // If the column text were missing, find would return npos and replace would throw
    // out_of_range, so the case cannot run on an unchanged statement.
    sql.replace(sql.find(cdpro), cdpro.size(), "mod(P.CD_PRODUTO, 10) as CDPRO");
    v.sqlOrigem = sql;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ImportarProdutos(ctx, v);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].find("uq_produto_grupo_codigo"), std::string::npos) << ui.messages[0];
        // Without this the second pass would count the first run's message as well.
        ui.messages.clear();
        // Still A alone: the second run neither doubles it nor gets past B to C.
        EXPECT_EQ(target.query("select string_agg(descricaoproduto, ',' order by codigoproduto) from data.produto")
                      .first()
                      .at(0)
                      .asText(),
                  "A");
    }
}

namespace {

// The second column of cadprodu is the source group. Of the five bar codes, the one of product
// 300, in group 4, is left out of the count; the other four are counted.
const char* const kBarras =
    "INSERT INTO cadprodu VALUES (100, 6, 'CREME');"
    "INSERT INTO cadprodu VALUES (200, 1, 'GEL');"
    "INSERT INTO cadprodu VALUES (300, 4, 'FORA DA LISTA');"
    "INSERT INTO cadprodu VALUES (400, 2, 'SEM PRODUTO NO DESTINO');"
    "INSERT INTO cadcdbar VALUES (100, '789100');"
    "INSERT INTO cadcdbar VALUES (100, '789101');"
    "INSERT INTO cadcdbar VALUES (200, '789200');"
    "INSERT INTO cadcdbar VALUES (300, '789300');"
    "INSERT INTO cadcdbar VALUES (400, '789400');";

// Products 100 and 200 stand under their target groups 16 and 11; 300 and 400 are absent, so their
// bar codes have no product to go to.
const char* const kProdutosDestino =
    "INSERT INTO data.produto (idproduto, codigogrupo, codigoproduto) VALUES (1, 16, 100), (2, 11, 200)";

}  // namespace

TEST_F(AcabadosTest, BarCodesOfProductsInTheTargetCountedWhetherOrNotWritten) {
    open(kBarras, "");
    target.exec(kProdutosDestino);
    MigrarCodigosBarras(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Source group 6 is target group 16; product 400 is not in the target.
    ResultSet rs = target.query("select codigogrupo, codigoproduto, codigobarra, idprodutocodigobarra "
                                "from data.produtocodigobarra order by codigobarra");
    ASSERT_EQ(rs.rowCount(), 3u);
    EXPECT_EQ(rs.row(0)["codigogrupo"].asInt(), 16);
    EXPECT_EQ(rs.row(0)["codigoproduto"].asInt(), 100);
    EXPECT_EQ(rs.row(0)["codigobarra"].asText(), "789100");
    EXPECT_EQ(rs.row(1)["codigobarra"].asText(), "789101");
    EXPECT_EQ(rs.row(2)["codigogrupo"].asInt(), 11);
    EXPECT_EQ(rs.row(2)["codigobarra"].asText(), "789200");
    EXPECT_FALSE(rs.row(0)["idprodutocodigobarra"].isNull());
    // 789400 counts as found and as written although its product is absent, hence 4 against 3
    // stored rows.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Códigos Barras",
                                                 "Códigos Barras Encontrados: 4 | Gravados: 4", ""}));
    EXPECT_TRUE(progressStarted("Migrar Códigos Barras", "4"));
    EXPECT_FALSE(imported());  // this migration marks nothing
    EXPECT_TRUE(target.autoCommit());
}

TEST_F(AcabadosTest, EmptyBarCodeSource) {
    open("", "");
    // An empty source is a normal outcome: the log block is still written, with zeros, and no
    // message appears.
    MigrarCodigosBarras(ctx);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(scalar("select count(*) from data.produtocodigobarra"), 0);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Códigos Barras",
                                                 "Códigos Barras Encontrados: 0 | Gravados: 0", ""}));
}

TEST_F(AcabadosTest, RejectedBarCodeEndsTheMigration) {
    // The refused bar code comes first, inside the transaction the migration
    // opened: the connection must come out of it usable.
    open("INSERT INTO cadprodu VALUES (200, 1, 'GEL');"
         "INSERT INTO cadprodu VALUES (100, 6, 'CREME');"
         "INSERT INTO cadcdbar VALUES (200, '789200');"
         "INSERT INTO cadcdbar VALUES (100, '789100');",
         "");
    target.exec(kProdutosDestino);
    // Takes 789200 beforehand, so the migration's insert of the same bar code for product 200 is
    // refused.
    target.exec("INSERT INTO data.produtocodigobarra VALUES (90, 11, 200, '789200')");
    MigrarCodigosBarras(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO IMPORTAR CODIGO BARRA !\r", 0), 0u) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Códigos Barras", "Erro ao executar", ""}));
    EXPECT_TRUE(target.autoCommit());
    // The one row is the one placed by hand; 789100, which comes after the refusal, is not stored
    // either.
    EXPECT_EQ(scalar("select count(*) from data.produtocodigobarra"), 1);
    EXPECT_EQ(ctx.failures, 1);
}

TEST_F(AcabadosTest, BarCodesConfirmedBeforeARejectedOneStay) {
    open("INSERT INTO cadprodu VALUES (100, 6, 'CREME');"
         "INSERT INTO cadprodu VALUES (200, 1, 'GEL');"
         "INSERT INTO cadcdbar VALUES (100, '789100');"
         "INSERT INTO cadcdbar VALUES (200, '789100');",
         "");
    target.exec(kProdutosDestino);
    MigrarCodigosBarras(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO IMPORTAR CODIGO BARRA !\r", 0), 0u) << ui.messages[0];
    ResultSet rs = target.query("select codigoproduto from data.produtocodigobarra");
    // Both products carry 789100. Product 100 gets it and product 200 is then refused, so a bar
    // code is unique across products, and the failure does not undo the earlier row.
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.first().at(0).asInt(), 100);
}
