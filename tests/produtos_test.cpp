/*
 * Checks the product migration from its separate rules up to full runs. The ProdutoOrigem and
 * ArquivoVerificar cases need no database: they feed tables of source values to the price, unit,
 * tax and text rules. The ProdutosTest cases load a Firebird source and a target, call
 * MigrarProdutos or single lookups on the shared ctx, and compare rows, new groups, sequence, log
 * block, messages and VERIFICAR.TXT. A run checks the groups, writes the products in source order,
 * then corrects units and restarts the sequence; several cases stop it between these steps and
 * look at what is left.
 */
#include "harness/MigrationTest.h"
#include "migration/catalogue/ArquivoVerificar.h"
#include "migration/catalogue/BuscasProduto.h"
#include "migration/engine/LeituraOrigem.h"
#include "migration/catalogue/ListaCas.h"
#include "migration/engine/Migrations.h"
#include "migration/catalogue/ProdutoOrigem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

using namespace rd;

namespace {

// Target groups: source group 2 is target group 3; "10" lets source group 1
// pass the prefix check; source group 150 is target group 9.
const char* const kTargetCatalog =
    "ALTER TABLE data.grupo ADD setorfc varchar(5);"
    "INSERT INTO data.grupo VALUES (3, 'MATERIAS-PRIMAS', 0, 0, 0, '2');"
    "INSERT INTO data.grupo VALUES (5, 'DEZ', 0, 0, 0, '10');"
    "INSERT INTO data.grupo VALUES (9, 'CENTO E CINQUENTA', 0, 0, 0, '150');"
    "SELECT setval('data.proximo_grupo', 20);"
    "INSERT INTO data.unidade VALUES ('g', 'Grama', 0), ('ml', 'Mililitro', 0), ('cx', 'Caixa', 0);"
    "INSERT INTO data.dcb VALUES (11, '01234', 'ACIDO ASCORBICO');"
    "INSERT INTO data.ncm VALUES (21, '30049099', 'MEDICAMENTOS');"
    "INSERT INTO data.listacontrolado VALUES ('B1', 'PSICOTROPICOS');";

// Columns of T_PRODUTO written by the cases.
const char* const kInsertProduto =
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO, PC_LUCRO, FT_DILUICAO, "
    "DS_PROCEDIMENTO, CD_DCB, DT_ULT_ALT_PRECO, CD_PSICOTROPICO, NR_NCM, NR_DENSIDADE, CD_TRIBUTACAO, CD_BARRA) ";

// Seven products that yield 8 rows, because list code 4 of product 10 has two entries. Product
// 30's group 7 has no target group, group 1 passes only as the start of '10' or '150', and the
// optional columns range from filled in product 7 to NULL in product 9, so a single load reaches
// many rules.
const std::string kSourceCatalog =
    std::string("INSERT INTO T_TRIBUTACAO VALUES (1, 'ICMS 18', 18);"
                "INSERT INTO T_TRIBUTACAO VALUES (2, 'SEM ALIQUOTA', NULL);"
                "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (1, 'AM', 'ANOREXIGENOS');"
                "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (2, 'B1', 'PSICOTROPICOS');"
                "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (3, 'C1', 'OUTRAS');"
                "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (4, 'A1', 'ENTORPECENTES');"
                "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (4, 'A2', 'ENTORPECENTES');") +
    kInsertProduto +
    "VALUES (7, 2, 'ALFA', 'grama', 10, 50, 2.5, '  MANTER' || ascii_char(9) || ' AO ABRIGO DA LUZ  ', ' 01234 ', "
    "'2024-03-15 10:20:00', 1, '30049099', 1.05, 1, ' 789123 ');" +
    kInsertProduto +
    "VALUES (8, 2, 'BETA', 'MILILITRO', 0, 0, 0, NULL, '99999', NULL, 2, '11111111', NULL, 2, '   ');" +
    kInsertProduto +
    "VALUES (9, 2, 'GAMA', 'KILO', NULL, NULL, NULL, NULL, NULL, NULL, 3, NULL, NULL, NULL, NULL);" +
    kInsertProduto +
    "VALUES (10, 2, 'DELTA', 'CAIXA', 4, 25, NULL, NULL, NULL, NULL, 4, NULL, NULL, 1, NULL);" +
    kInsertProduto +
    "VALUES (20, 1, 'EPSILON', 'GRAMA', 2.5, 20, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL);" +
    kInsertProduto +
    "VALUES (30, 7, 'SEM GRUPO', 'GRAMA', 1, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);" +
    kInsertProduto +
    "VALUES (40, 150, 'ZETA', 'MILIGRAMA', 1, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);";

class ProdutosTest : public test::MigrationTest<> {
protected:
    ProdutosTest() : MigrationTest("produtos-log", 3) {}
    void SetUp() override { workDir_ = useTempWorkingDirectory("produtos"); }

    // Hides the base class's open to give the target catalogue a default; a case passes its own
    // SQL when it needs other groups or extra rows.
    void open(const std::string& sourceData, const std::string& targetSql = kTargetCatalog) {
        MigrationTest::open(sourceData, targetSql);
    }
    // Keyed by product code, then by column name. The group is not part of the key, so rows with
    // one code in two groups would merge into one entry; the source loaded by the case that uses
    // this has no such pair.
    std::map<long long, std::map<std::string, Value>> products() {
        std::map<long long, std::map<std::string, Value>> out;
        ResultSet rs = target.query("select * from data.produto");
        for (const Row& r : rs)
            for (std::size_t c = 0; c < rs.columns().size(); ++c)
                out[r["codigoproduto"].asInt()][rs.columns()[c]] = r.at(c);
        return out;
    }
    std::string verificar() const { return test::readFile(workDir_ + "/VERIFICAR.TXT"); }

    std::string workDir_;
};

}  // namespace

TEST(ProdutoOrigem, PriceBranches) {
    // c and v are the cost and the sale price, custo and fator the expected reference cost and
    // percentage. With D and quotes 2 and 3, cost 10 and sale 15 become 20 and 30, and (30 - 20) *
    // 100 / 20 is 50.
    struct Case {
        double c, v;
        const char* moeda;
        double dolar, paralelo;
        bool definido;
        double custo, fator;
    } cases[] = {
        {0, 10, "B", 1, 1, true, 10, 0},      // no cost: the sale price is the reference
        {10, 15, "B", 1, 1, true, 10, 50},
        {10, 15, "C", 1, 1, true, 10, 50},
        {10, 0, "B", 1, 1, true, 0, 0},       // no sale price
        {0, 0, "X", 1, 1, true, 0, 0},
        {10, 15, "D", 2, 3, true, 20, 50},    // quoted from the prices as read
        {10, 15, "P", 2, 3, true, 30, 50},
        {10, 15, "X", 2, 3, false, 0, 0},     // another currency leaves both columns
        {10, 15, "b", 1, 1, false, 0, 0},
    };
    // A zero sale price is decided before the currency: with both prices 0 even X gives a defined
    // result, while X with real prices does not. Currency letters are case-sensitive, so b counts
    // as another currency.
    for (const Case& k : cases) {
        ProdutoOrigem p;
        p.moeda = k.moeda;
        // The object's own prices and the arguments are set alike in this loop; the cases after it
        // set them apart to show which of the two a quoted currency uses.
        p.prcom = k.c;
        p.prven = k.v;
        const PrecoReferencia r = p.precoReferencia(k.c, k.v, Cotacoes{k.dolar, k.paralelo});
        EXPECT_EQ(r.definido, k.definido) << k.c << " " << k.v << " " << k.moeda;
        EXPECT_DOUBLE_EQ(r.custo, k.custo) << k.c << " " << k.v << " " << k.moeda;
        EXPECT_DOUBLE_EQ(r.fator, k.fator) << k.c << " " << k.v << " " << k.moeda;
    }

    // The quoted branches convert the unrounded source prices.
    ProdutoOrigem p;
    p.moeda = "D";
    p.prcom = 1.000004;
    p.prven = 2.000004;
    // The arguments are the rounded 1 and 2. Had the branch used them, the result would be 10 and
    // not 1.000004 * 10 = 10.00004.
    EXPECT_DOUBLE_EQ(p.precoReferencia(1, 2, Cotacoes{10, 1}).custo, 10.00004);

    // A zero quote makes the factor's division fail.
    p.prcom = 10.0;
    p.prven = 15.0;
    // The converted cost, 10 * 0, is the divisor. The other quote is 1, so the failure also shows
    // that D uses dolar; the P case below swaps the two.
    EXPECT_THROW(p.precoReferencia(10, 15, Cotacoes{0, 1}), std::domain_error);
    p.moeda = "P";
    EXPECT_THROW(p.precoReferencia(10, 15, Cotacoes{1, 0}), std::domain_error);
}

TEST(ProdutoOrigem, PricesAsReadAndRounded) {
    // lido is the value as read, arredondado the one rounded to 5 places. NULL and non-numeric
    // text count as 0; -2.000005 rounds away from zero to -2.00001; 1e23 passes unchanged, but
    // 1e24 gives 0 when rounded although it is read whole.
    struct Case {
        Value v;
        double lido, arredondado;
    } cases[] = {
        {2.1234567, 2.1234567, 2.12346}, {Value(), 0, 0},     {"abc", 0, 0},
        {1e24, 1e24, 0},                 {1e23, 1e23, 1e23}, {-2.000005, -2.000005, -2.00001},
    };
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(ProdutoOrigem::preco(k.v), k.lido) << k.v.asText();
        EXPECT_DOUBLE_EQ(ProdutoOrigem::precoArredondado(k.v), k.arredondado) << k.v.asText();
    }
}

TEST(ProdutoOrigem, QuotesFromTheProductsTab) {
    Options o = Options::defaults();
    // With untouched options the dollar quote is 1, which leaves a converted price at its own
    // value.
    EXPECT_DOUBLE_EQ(Cotacoes::ler(o).dolar, 1);
    o.setText("ed_Dolar", "5,25");
    // A field with nothing but a comma and spaces counts as not filled in and falls back to 1. A
    // quote of 0 would make the factor's division fail.
    o.setText("ed_Paralelo", " ,  ");
    const Cotacoes c = Cotacoes::ler(o);
    EXPECT_DOUBLE_EQ(c.dolar, 5.25);
    EXPECT_DOUBLE_EQ(c.paralelo, 1);
}

TEST(ProdutoOrigem, UnitRule) {
    // cadastrada says whether the target knows the unit; the last four fields are the expected
    // results. For g with dose unit MG and a maximum of 30, the product is in mg and its stock in
    // g. A dose of 0, or a dose unit of % or blank, drops the dose and leaves g in both.
    struct Case {
        Value unida, unidm, domax;
        bool cadastrada;
        Value sigla, estoque, dose;
        int calculo;
    } cases[] = {
        {"g", "g", Value(), true, "g", "g", Value(), 1},
        {" ML ", "ml", Value(), true, "ml", "ml", Value(), 0},
        {"kg", "kg", Value(), false, "un", "un", Value(), 1},        // not in UNIDADE
        {"cx", "un", Value(), true, "cx", "cx", Value(), 1},
        {"g", "MG", 30.0, true, "mg", "g", 30.0, 1},                 // a maximum dose brings its own unit
        {"g", "%", 30.0, true, "g", "g", Value(), 1},
        {"g", " ", 30.0, true, "g", "g", Value(), 1},
        {"g", "mg", 0.0, true, "g", "g", Value(), 1},
        {"  ", "mg", 5.0, true, "mg", Value(), 5.0, 1},              // a blank unit sets no stock unit
        {Value(), Value(), Value(), true, Value(), Value(), Value(), 1},
    };
    for (const Case& k : cases) {
        ProdutoOrigem p;
        p.unida = k.unida;
        p.unidm = k.unidm;
        p.domax = k.domax;
        const UnidadesProduto u = p.unidades(k.cadastrada);
        const std::string at = "'" + k.unida.asText() + "' '" + k.unidm.asText() + "' " + k.domax.asText();
        EXPECT_EQ(u.sigla, k.sigla) << at;
        EXPECT_EQ(u.siglaEstoque, k.estoque) << at;
        EXPECT_EQ(u.doseMaxima, k.dose) << at;
        // calculo takes no registration flag and looks at the unit trimmed and without regard to
        // case: ' ML ' gives 0, every other row of the table gives 1.
        EXPECT_EQ(p.calculo(), k.calculo) << at;
    }
}

TEST(ProdutoOrigem, TaxAndObservations) {
    // A missing or blank rate means situation 1 with rate 0. Text that is present but not a
    // number, such as ISENTO, stays at situation 0 and also yields rate 0; 17,5 is read with a
    // decimal comma.
    struct Tax {
        Value aliquota;
        int situacao;
        double valor;
    } taxes[] = {{Value(), 1, 0}, {18.0, 0, 18}, {"  ", 1, 0}, {"17,5", 0, 17.5}, {"ISENTO", 0, 0}};
    for (const Tax& t : taxes) {
        ProdutoOrigem p;
        p.aliquotaIcms = t.aliquota;
        EXPECT_EQ(p.situacaoTributaria(), t.situacao) << t.aliquota.asText();
        EXPECT_DOUBLE_EQ(p.aliquota(), t.valor) << t.aliquota.asText();
    }

    // The two parts are trimmed and joined by CR LF. A part that is empty after trimming brings no
    // separator, so USO EXTERNO alone comes out without a leading line break.
    struct Obs {
        Value rotulo, complemento;
        std::string esperado;
    } obs[] = {{"", " USO EXTERNO ", "USO EXTERNO"},
               {" AGITAR ", "USO EXTERNO", "AGITAR\r\nUSO EXTERNO"},
               {" AGITAR ", Value(), "AGITAR"},
               {Value(), "   ", ""}};
    for (const Obs& o : obs) {
        ProdutoOrigem p;
        p.obsRotulo = o.rotulo;
        p.complemento = o.complemento;
        EXPECT_EQ(p.observacao(), o.esperado);
    }
}

TEST(ArquivoVerificar, LineOfAProductWithADilutionFactor) {
    // The factor is printed with a decimal comma and no padding zeros: 10 stays 10, and 0.1 + 0.2,
    // a double slightly above 0.3, comes out as 0,3. The line break is not part of the returned
    // text.
    EXPECT_EQ(ArquivoVerificar::linha(3, 7, "ALFA", 2.5), "Produto : 3-7 ALFA Fator de correcao: 2,5");
    EXPECT_EQ(ArquivoVerificar::linha(12, 100, "ÁGUA DE ROSAS", 10), "Produto : 12-100 ÁGUA DE ROSAS Fator de correcao: 10");
    EXPECT_EQ(ArquivoVerificar::linha(1, 2, "X", 0.1 + 0.2), "Produto : 1-2 X Fator de correcao: 0,3");
}

TEST_F(ProdutosTest, ProductMasterWithItsRules) {
    open(kSourceCatalog);
    // An older review file is replaced.
    { std::ofstream(workDir_ + "/VERIFICAR.TXT") << "antigo\r\n"; }
    MigrarProdutos(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    // operator[] on these maps inserts a NULL Value for an unknown column name instead of failing,
    // so the isNull checks below depend on names that match the table exactly.
    auto p = products();
    // Product 30's group has no target group; the second row of product 10 repeats its key.
    ASSERT_EQ(p.size(), 6u);
    // Asked with count, since p[30] would itself add an entry.
    EXPECT_EQ(p.count(30), 0u);

    auto& alfa = p[7];
    // Source group 2 was found through setorfc '2' on target group 3.
    EXPECT_EQ(alfa["codigogrupo"].asInt(), 3);
    EXPECT_EQ(alfa["descricaoproduto"].asText(), "ALFA");
    EXPECT_EQ(alfa["descricaorotuloproduto"].asText(), "ALFA");
    EXPECT_DOUBLE_EQ(alfa["valorcustoproduto"].asDouble(), 10);
    EXPECT_DOUBLE_EQ(alfa["custoreferenciaproduto"].asDouble(), 10);
    EXPECT_DOUBLE_EQ(alfa["fatorreferenciaproduto"].asDouble(), 50);
    // Grams without a maximum dose end in milligrams; the stock stays in grams.
    EXPECT_EQ(alfa["siglaunidade"].asText(), "mg");
    EXPECT_EQ(alfa["siglaunidadeestoque"].asText(), "g");
    EXPECT_EQ(alfa["calculoproduto"].asInt(), 1);
    // The source's FT_DILUICAO lands in the correction factor, while the dilution column stays
    // NULL.
    EXPECT_DOUBLE_EQ(alfa["fatorcorrecaoproduto"].asDouble(), 2.5);
    EXPECT_TRUE(alfa["diluicaoproduto"].isNull());
    EXPECT_DOUBLE_EQ(alfa["densidadeproduto"].asDouble(), 1.05);
    EXPECT_EQ(alfa["codigobarraproduto"].asText(), "789123");
    // The source holds the code with spaces around it; they are trimmed before the lookup, which
    // then gives id 11.
    EXPECT_EQ(alfa["iddcb"].asInt(), 11);
    EXPECT_EQ(alfa["codigodcb"].asText(), "01234");
    EXPECT_EQ(alfa["idncm"].asInt(), 21);
    EXPECT_EQ(alfa["codigoncm"].asText(), "30049099");
    // "AM" is class 1; the list column needs the list in LISTACONTROLADO.
    EXPECT_EQ(alfa["classeterapeutica"].asInt(), 1);
    EXPECT_TRUE(alfa["codigolistacontrolado"].isNull());
    EXPECT_EQ(alfa["situacaotributariaproduto"].asInt(), 0);
    EXPECT_DOUBLE_EQ(alfa["aliquotaicmsproduto"].asDouble(), 18);
    // The tab inside the source text is gone and the outer spaces are trimmed.
    EXPECT_EQ(alfa["observacaoproduto"].asText(), "MANTER AO ABRIGO DA LUZ");
    EXPECT_TRUE(alfa["observacaovendaproduto"].isNull());
    // The source value also has a time, 10:20:00; the date part is what gets compared.
    EXPECT_EQ(alfa["ultimacompraproduto"].asDate(), (Date{2024, 3, 15}));
    EXPECT_EQ(alfa["inativoproduto"].asInt(), 0);
    EXPECT_TRUE(alfa["codigocas"].isNull());
    EXPECT_TRUE(alfa["codigofornecedor"].isNull());
    EXPECT_TRUE(alfa["fatoruiproduto"].isNull());
    EXPECT_TRUE(alfa["dosemaximaproduto"].isNull());

    auto& beta = p[8];
    EXPECT_EQ(beta["siglaunidade"].asText(), "ml");
    EXPECT_EQ(beta["calculoproduto"].asInt(), 0);
    EXPECT_DOUBLE_EQ(beta["custoreferenciaproduto"].asDouble(), 0);
    EXPECT_DOUBLE_EQ(beta["fatorreferenciaproduto"].asDouble(), 0);
    EXPECT_TRUE(beta["fatorcorrecaoproduto"].isNull());  // a factor of 0 is none
    // Codes the fiscal tables do not know leave id and code unset.
    EXPECT_TRUE(beta["iddcb"].isNull());
    EXPECT_TRUE(beta["codigodcb"].isNull());
    EXPECT_TRUE(beta["idncm"].isNull());
    EXPECT_TRUE(beta["codigoncm"].isNull());
    // B1 is class 2 and is present in LISTACONTROLADO, so both columns are filled, unlike AM
    // above.
    EXPECT_EQ(beta["classeterapeutica"].asInt(), 2);
    EXPECT_EQ(beta["codigolistacontrolado"].asText(), "B1");
    EXPECT_TRUE(beta["codigobarraproduto"].isNull());
    // Tax code 2 exists but its rate is NULL, which counts as no rate: situation 1, rate 0.
    EXPECT_EQ(beta["situacaotributariaproduto"].asInt(), 1);
    EXPECT_DOUBLE_EQ(beta["aliquotaicmsproduto"].asDouble(), 0);
    EXPECT_DOUBLE_EQ(beta["densidadeproduto"].asDouble(), 0);
    EXPECT_TRUE(beta["ultimacompraproduto"].isNull());

    auto& gama = p[9];
    EXPECT_EQ(gama["siglaunidade"].asText(), "un");  // kg is not a target unit
    EXPECT_EQ(gama["siglaunidadeestoque"].asText(), "un");
    // A NULL cost is stored as 0, not as NULL.
    EXPECT_DOUBLE_EQ(gama["valorcustoproduto"].asDouble(), 0);
    EXPECT_EQ(gama["classeterapeutica"].asInt(), 0);
    EXPECT_TRUE(gama["codigolistacontrolado"].isNull());
    EXPECT_TRUE(gama["observacaoproduto"].isNull());

    EXPECT_EQ(p[10]["siglaunidade"].asText(), "cx");
    EXPECT_EQ(p[10]["siglaunidadeestoque"].asText(), "cx");
    EXPECT_DOUBLE_EQ(p[10]["fatorreferenciaproduto"].asDouble(), 25);

    // Source group "1" passed through SETORFC "10" and got a group of its own.
    ResultSet novo = target.query("select * from data.grupo where setorfc = '1'");
    // '1' equals no setorfc but is the start of '10' and '150'. That lets the product through the
    // first check, and the missing exact match then creates group 21, the next number after setval
    // 20.
    ASSERT_EQ(novo.rowCount(), 1u);
    EXPECT_EQ(novo.first()["descricaogrupo"].asText(), "1 - NOVO GRUPO");
    EXPECT_EQ(novo.first()["codigogrupo"].asInt(), 21);
    EXPECT_EQ(novo.first()["tipogrupo"].asInt(), 0);
    EXPECT_EQ(p[20]["codigogrupo"].asInt(), 21);
    EXPECT_DOUBLE_EQ(p[20]["fatorreferenciaproduto"].asDouble(), 20);
    // A group code of three digits.
    EXPECT_EQ(p[40]["codigogrupo"].asInt(), 9);

    // ALFA has the one non-zero factor in the source, so the file holds a single line.
    EXPECT_EQ(verificar(), "Produto : 3-7 ALFA Fator de correcao: 2,5\r\n");
    // Highest product code 40 plus the 6 written.
    EXPECT_EQ(scalar("select nextval('data.proximo_produto')"), 46);
    // The 8 include the repeated row of product 10 and the product without a group; neither is
    // among the 6 written.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Produtos",
                                                 "Produtos Encontrados: 8 | Gravados: 6", ""}));
    EXPECT_TRUE(imported());
    EXPECT_EQ(ui.banners, (std::vector<std::string>{"Carregando dados...", "Carregando dados..."}));
    EXPECT_FALSE(ui.bannerShown);
    EXPECT_TRUE(progressStarted("Importar Produto", "8"));
    // The last product written is in group 9, which holds one product.
    EXPECT_TRUE(progressStarted("Atualizando Produto", "1"));
    EXPECT_EQ(ui.progress().title, "Processo Concluído");
}

TEST_F(ProdutosTest, DuplicateProductStopsWithTheEarlierRowsKept) {
    open(kSourceCatalog);
    // Takes group 3, code 9, the key that GAMA of source group 2 will need.
    target.exec("INSERT INTO data.produto (idproduto, codigogrupo, codigoproduto, descricaoproduto) "
                "VALUES (900, 3, 9, 'JÁ EXISTE')");
    target.exec("select setval('data.proximo_produto', 50)");
    MigrarProdutos(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar produto!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("uq_produto_grupo_codigo"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Produto", "Erro ao executar", ""}));
    // Rows 20, 7 and 8 came before it in query order.
    EXPECT_EQ(scalar("select count(*) from data.produto where codigoproduto in (20, 7, 8)"), 3);
    // Products 10 and 40 come after the refused one, so the run ends before they are stored.
    EXPECT_EQ(scalar("select count(*) from data.produto where codigoproduto in (10, 40)"), 0);
    // The final steps did not run: no unit correction, no sequence restart.
    EXPECT_EQ(target.query("select siglaunidade from data.produto where codigoproduto = 7").first().at(0).asText(), "g");
    // From 50 the run took 51 to 54, for products 20, 7 and 8 and the refused 9. A PostgreSQL
    // sequence does not give a number back on failure, so the next one is 55.
    EXPECT_EQ(scalar("select nextval('data.proximo_produto')"), 55);
    EXPECT_FALSE(imported());
    // The review file was closed with its line.
    EXPECT_EQ(verificar(), "Produto : 3-7 ALFA Fator de correcao: 2,5\r\n");
    EXPECT_EQ(ctx.failures, 1);
}

// The products' records go one row per block, ahead of the block's rows; a
// row placed by hand on a product's key is never taken for this source's.
TEST_F(ProdutosTest, ARowOnAProductsKeyIsRefusedOnEveryRunUntilItIsGone) {
    open(kSourceCatalog);
    target.exec("INSERT INTO data.produto (idproduto, codigogrupo, codigoproduto, descricaoproduto) "
                "VALUES (900, 3, 9, 'JÁ EXISTE')");
    target.exec("select setval('data.proximo_produto', 50)");
    // Run twice below: the second run must leave the same three rows, neither doubled nor
    // extended. An ASSERT in a lambda returns from the lambda only, so its failure does not end
    // the test body.
    const auto recusado = [&] {
        MigrarProdutos(ctx);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].find("uq_produto_grupo_codigo"), std::string::npos) << ui.messages[0];
        ui.messages.clear();
        EXPECT_EQ(scalar("select count(*) from data.produto where codigoproduto in (20, 7, 8)"), 3);
        EXPECT_EQ(scalar("select count(*) from data.produto where codigoproduto in (10, 40)"), 0);
        EXPECT_EQ(target.query("select descricaoproduto from data.produto where codigoproduto = 9")
                      .first()
                      .at(0)
                      .asText(),
                  "JÁ EXISTE");
    };
    recusado();
    // The block's record lists the products sent, not the one whose key was taken.
    EXPECT_EQ(scalar("select count(*) from controlemigracaoregistro where tabela = 'PRODUTO'"), 1);
    // chavedestino packs the keys of a block into one text, separated by chr(31), each as
    // group/code. Unpacked, it must not hold 3/9, or a later run would take the row placed by hand
    // for one it had written.
    EXPECT_EQ(scalar("select count(*) from controlemigracaoregistro r cross join lateral "
                     "unnest(string_to_array(r.chavedestino, chr(31))) d(k) where r.tabela = 'PRODUTO' and d.k = '3/9'"),
              0);
    recusado();

    target.exec("delete from data.produto where idproduto = 900");
    MigrarProdutos(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Three were still missing: 9, whose key is now free, and 10 and 40, which the refusal had
    // kept back. Products 20, 7 and 8 are recognised as written and not counted again.
    EXPECT_EQ(block()[1], "Produtos Encontrados: 8 | Gravados: 3");
    EXPECT_EQ(scalar("select count(*) from data.produto"), 6);
    // Total and distinct keys agree, so no key was written twice over the three runs.
    EXPECT_EQ(scalar("select count(distinct (codigogrupo, codigoproduto)) from data.produto"), 6);
    // Units corrected and the sequence restarted as after one clean run.
    EXPECT_EQ(target.query("select siglaunidade from data.produto where codigoproduto = 7").first().at(0).asText(), "mg");
    EXPECT_TRUE(imported());

    MigrarProdutos(ctx);
    // A run with nothing left to write still counts the 8 source rows and reports 0 written.
    EXPECT_EQ(block()[1], "Produtos Encontrados: 8 | Gravados: 0");
    EXPECT_EQ(scalar("select count(*) from data.produto"), 6);
}

TEST_F(ProdutosTest, RefusedUnitCorrectionFailsWithTheBannerClosed) {
    // The trigger fires on UPDATE only, so the inserts pass and the run fails in the correction
    // that follows them.
    open(kSourceCatalog, std::string(kTargetCatalog) +
                             "CREATE FUNCTION recusa_correcao() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$ BEGIN RAISE EXCEPTION 'correcao recusada'; END $$;"
                             "CREATE TRIGGER recusa_correcao BEFORE UPDATE ON produto "
                             "FOR EACH ROW EXECUTE FUNCTION recusa_correcao();");
    MigrarProdutos(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar produto!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("correcao recusada"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(ui.banners, (std::vector<std::string>{"Carregando dados...", "Carregando dados..."}));
    EXPECT_FALSE(ui.bannerShown);
    // The products were committed before the correction.
    EXPECT_EQ(scalar("select count(*) from data.produto"), 6);
    // Products can be in the target while the migration is not marked as done; a failure in the
    // final steps keeps the mark from being set.
    EXPECT_FALSE(imported());
}

TEST_F(ProdutosTest, EmptySourceStillCorrectsUnitsAndRestarts) {
    open("");
    // Both products are in grams. The correction turns the one with calculoproduto 1 into mg and
    // leaves the one with 0 alone, as the two queries below show.
    target.exec("INSERT INTO data.produto (idproduto, codigogrupo, codigoproduto, calculoproduto, siglaunidade, "
                "siglaunidadeestoque) VALUES (1, 3, 12, 1, 'g', 'g'), (2, 3, 13, 0, 'g', 'g')");
    { std::ofstream(workDir_ + "/VERIFICAR.TXT") << "antigo\r\n"; }
    MigrarProdutos(ctx);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(target.query("select siglaunidade from data.produto order by codigoproduto").first().at(0).asText(), "mg");
    EXPECT_EQ(target.query("select siglaunidade from data.produto order by codigoproduto").row(1).at(0).asText(), "g");
    // One above the highest product code: nothing was written.
    EXPECT_EQ(scalar("select nextval('data.proximo_produto')"), 14);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Produtos",
                                                 "Produtos Encontrados: 0 | Gravados: 0", ""}));
    EXPECT_TRUE(imported());
    // The old review file is emptied even when no product is read.
    EXPECT_EQ(verificar(), "");
    // The total counts the group of the last product written. None was written, so it is 0
    // although group 3 holds two products.
    EXPECT_TRUE(progressStarted("Atualizando Produto", "0"));
}

TEST_F(ProdutosTest, WithoutSourceGroupsInTheTargetNothingStarts) {
    // Groups exist, but none carries a source group code.
    open(kSourceCatalog, "ALTER TABLE data.grupo ADD setorfc varchar(5);"
                         "INSERT INTO data.grupo VALUES (1, 'CAPSULAS', 4, 0, 0, NULL);");
    // This condition leaves MigrarProdutos as an exception, whereas the refused rows and updates
    // above end as a message in ui, so a caller has to be ready for both.
    try {
        MigrarProdutos(ctx);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Nenhum grupo foi localizado!\r\n"
                  "Para continuar a importação cadastre as referências dos grupos na tabela GRUPO do solenne.");
    }
    EXPECT_EQ(scalar("select count(*) from data.produto"), 0);
    EXPECT_TRUE(ui.messages.empty());
    // The group check comes before the review file is created, so a refused start leaves no file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(workDir_ + "/VERIFICAR.TXT"));
}

TEST_F(ProdutosTest, CommitWorkAfterEveryThousandProducts) {
    // SET TERM moves the statement terminator to ^, because the block's body contains semicolons.
    // The 2500 products reach the commit limit twice and leave a remainder.
    open("SET TERM ^ ;\n"
         "EXECUTE BLOCK AS\n"
         "DECLARE i INTEGER = 1;\n"
         "BEGIN\n"
         "  WHILE (i <= 2500) DO\n"
         "  BEGIN\n"
         "    INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO, PC_LUCRO)\n"
         "    VALUES (:i, 2, 'PRODUTO ' || :i, 'GRAMA', 1, 10);\n"
         "    i = i + 1;\n"
         "  END\n"
         "END^\n"
         "SET TERM ; ^\n");
    // The products are written inside a transaction this test opens and
    // opens again after each batch commit; a second connection sees what
    // each commit made durable.
    TargetConnection observer;
    observer.connect(targetSettings);
    std::map<long long, long long> visible;
    // The migration calls this as it walks, so the counts are taken in the middle of the run.
    // Other titles are skipped, since the unit correction reports a counter of its own.
    ui.onProgress = [&](const ProgressState& s) {
        if (s.title != "Importar Produto") return;
        const long long n = s.current;
        // The rows sent so far reach the server before the other connection looks.
        target.sync();
        // Rows around the two commits: at 1000 nothing is visible yet, at 1001 all 1001 are; at
        // 2000 it is still 1001, at 2001 all 2001. A batch is thus committed with the row after
        // the full thousand.
        if (n == 1000 || n == 1001 || n == 2000 || n == 2001 || n == 2500)
            visible[n] = observer.query("select count(*) from data.produto").first().at(0).asInt();
        // The batch commit ended the open transaction. Without a new one the following rows would
        // not wait for the next batch commit, and the count at row 2000 could exceed 1001.
        if (n == 1001 || n == 2001) target.exec("begin");
    };
    target.exec("begin");
    MigrarProdutos(ctx);
    // The callback refers to locals of this case while ui outlives them, so it is removed before
    // they go.
    ui.onProgress = nullptr;
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(visible, (std::map<long long, long long>{{1000, 0}, {1001, 1001}, {2000, 1001}, {2001, 2001}, {2500, 2001}}));
    // The 499 rows after the second batch commit are durable too once the run has ended.
    EXPECT_EQ(observer.query("select count(*) from data.produto").first().at(0).asInt(), 2500);
    // Highest product code 2500 plus the 2500 written.
    EXPECT_EQ(scalar("select nextval('data.proximo_produto')"), 5000);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Produtos",
                                                 "Produtos Encontrados: 2500 | Gravados: 2500", ""}));
    EXPECT_TRUE(progressStarted("Atualizando Produto", "2500"));
}

TEST_F(ProdutosTest, LookupsMatchSourceTextsLiterally) {
    // The added codes contain characters that LIKE or an SQL literal treats specially. O'BX and
    // 12X34 are the rows that O'B% and 12_34 would hit if they were read as patterns.
    open("", std::string(kTargetCatalog) +
                 "INSERT INTO data.grupo VALUES (6, 'CURINGA', 0, 0, 0, 'A%B');"
                 "INSERT INTO data.dcb VALUES (12, 'O''B%', 'APOSTROFO');"
                 "INSERT INTO data.dcb VALUES (13, 'O''BX', 'OUTRO');"
                 "INSERT INTO data.ncm VALUES (22, '12\\34', 'BARRA');"
                 "INSERT INTO data.ncm VALUES (23, '12X34', 'OUTRO');");
    // ExisteGrupoSetor is a prefix test on setorfc: '1' is the start of '10' and '150', and the
    // empty text is the start of any code. 'A%' holds because 'A%B' really begins that way, while
    // '1%' and '_0' would hold only as wildcards.
    struct Setor {
        const char* grupo;
        bool existe;
    } setores[] = {{"1", true}, {"10", true}, {"2", true}, {"7", false}, {"1%", false}, {"_0", false},
                   {"A%", true}, {"A_", false}, {"A\\", false}, {"O'", false}, {"", true}};
    for (const Setor& s : setores) EXPECT_EQ(ExisteGrupoSetor(ctx, s.grupo), s.existe) << s.grupo;

    EXPECT_EQ(BuscarIdDcb(ctx, "O'B%"), 12);
    EXPECT_EQ(BuscarIdDcb(ctx, "O'B"), 0);
    EXPECT_EQ(BuscarIdDcb(ctx, "O'B_"), 0);
    EXPECT_EQ(BuscarIdNcm(ctx, "12\\34"), 22);
    EXPECT_EQ(BuscarIdNcm(ctx, "12_34"), 0);
    EXPECT_EQ(BuscarGrupoSetor(ctx, 10), 5);

    // Codes are compared whole and by case: am and B1' both fall to class 0, although AM and B1
    // have a class.
    struct Lista {
        const char* codigo;
        int classe;
    } listas[] = {{"AM", 1}, {"AA", 1}, {"B1", 2}, {"C1", 0}, {"am", 0}, {"B1'", 0}};
    for (const Lista& l : listas) EXPECT_EQ(ClassificarControlado(ctx, l.codigo), l.classe) << l.codigo;

    target.exec("INSERT INTO data.produto (idproduto, codigogrupo, codigoproduto, codigocas) VALUES (1, 3, 1, '50-00''0')");
    // Asking has an effect: a code answered as free is remembered as given out, so the same
    // question then gets a no. limpar forgets the remembered codes, and the code is free again.
    ListaCas cas;
    EXPECT_FALSE(cas.CodigoCasDisponivel(ctx, "50-00'0"));  // held by a product
    EXPECT_TRUE(cas.CodigoCasDisponivel(ctx, "64-17-5%"));
    EXPECT_FALSE(cas.CodigoCasDisponivel(ctx, "64-17-5%"));  // given out in this batch
    EXPECT_TRUE(cas.CodigoCasDisponivel(ctx, "64-17-5"));
    cas.limpar();
    EXPECT_TRUE(cas.CodigoCasDisponivel(ctx, "64-17-5%"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ProdutosTest, BlockLookupsAnswerAsTheServerDoesKeyByKey) {
    open("", std::string(kTargetCatalog) +
                 "INSERT INTO data.dcb VALUES (12, 'O''B%', 'APOSTROFO');"
                 "INSERT INTO data.dcb VALUES (14, 'A\"B\\C,{}', 'SINAIS');"
                 "INSERT INTO data.dcb VALUES (15, 'ESPACO ', 'BRANCO');");
    // Counts the calls to the single-key fallback, to tell answers taken from the block from those
    // asked one by one.
    int sozinhas = 0;
    // The block's keys travel as one text array, so quotes, backslashes, commas and braces inside
    // a key must survive the array's own syntax; the keys below contain all of these.
    BuscaEmBloco dcb("select codigodcb, iddcb from dcb where codigodcb = any(cast(:CHAVES as text[]))",
                     [&](Context& c, const std::string& k) {
                         ++sozinhas;
                         return Value(BuscarIdDcb(c, k));
                     });
    const std::set<std::string> bloco = {"01234", "O'B%", "O'B", "A\"B\\C,{}", "ESPACO", "ESPACO ", ""};
    dcb.antecipar(ctx, bloco);
    // NULL: the block found no row for the key.
    const auto id = [&](const std::string& k) {
        const Value v = dcb.buscar(ctx, k);
        // NULL becomes 0, which is how BuscarIdDcb reports an unknown code, so the two answers can
        // be compared.
        return v.isNull() ? 0 : v.asInt();
    };
    for (const std::string& k : bloco) EXPECT_EQ(id(k), BuscarIdDcb(ctx, k)) << k;
    EXPECT_EQ(id("ESPACO "), 15);
    EXPECT_EQ(id("A\"B\\C,{}"), 14);
    // Keys without a row, such as O'B, are also answered from the block: their absence is
    // remembered and costs no further query. The direct BuscarIdDcb calls in the loop do not pass
    // through the counter.
    EXPECT_EQ(sozinhas, 0);
    // A key the block did not bring is still asked, once.
    EXPECT_EQ(id("O'B%X"), 0);
    EXPECT_EQ(id("01234 "), 0);
    EXPECT_EQ(id("01234 "), 0);
    // Two and not three: the second question for '01234 ' is answered from the first. Its trailing
    // space makes it a different key from 01234, which the block did bring.
    EXPECT_EQ(sozinhas, 2);
    // The next block replaces the answers.
    dcb.antecipar(ctx, {"O'B%"});
    EXPECT_EQ(dcb.buscar(ctx, "O'B%").asInt(), 12);
    EXPECT_EQ(dcb.buscar(ctx, "01234").asInt(), 11);
    // 01234 belonged to the first block. Its answer went when the second block was loaded, so it
    // takes the fallback, the third call.
    EXPECT_EQ(sozinhas, 3);
}

TEST_F(ProdutosTest, LookupsAcrossSourceBlocks) {
    // More products than one block of the walk, with fiscal codes, lists,
    // units and observations the blocks ask for together.
    open("INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (1, 'AM', 'ANOREXIGENOS');"
         "INSERT INTO T_PRODUTO_PSICOTROPICO VALUES (2, 'B1', 'PSICOTROPICOS');"
         "SET TERM ^ ;\n"
         "EXECUTE BLOCK AS\n"
         "DECLARE i INTEGER = 1;\n"
         "BEGIN\n"
         "  WHILE (i <= 1100) DO\n"
         "  BEGIN\n"
         "    INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, VL_CUSTO, PC_LUCRO, CD_DCB, NR_NCM,\n"
         "                           CD_PSICOTROPICO, DS_PROCEDIMENTO)\n"
         "    VALUES (:i, iif(mod(:i, 2) = 0, 2, 150), 'PRODUTO ' || :i, iif(mod(:i, 3) = 0, 'KILO', 'MILILITRO'), 1, 10,\n"
         "            iif(mod(:i, 4) = 0, '01234', '99999'), iif(mod(:i, 5) = 0, '30049099', NULL),\n"
         "            iif(mod(:i, 6) = 0, 2, 1), 'OBS ' || mod(:i, 10));\n"
         "    i = i + 1;\n"
         "  END\n"
         "END^\n"
         "SET TERM ; ^\n");
    // The counts below follow from i = 1 to 1100: every 4th product has DCB 01234 (275), every 5th
    // the NCM (220), every 6th list B1 (183, as 1100 / 6 is 183.3) and every 3rd the unit KILO
    // (366).
    MigrarProdutos(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(scalar("select count(*) from data.produto"), 1100);
    EXPECT_EQ(scalar("select count(*) from data.produto where iddcb = 11 and codigodcb = '01234'"), 275);
    // The other 825 carry 99999, which the target does not know, and get neither id nor code.
    EXPECT_EQ(scalar("select count(*) from data.produto where iddcb is null and codigodcb is null"), 825);
    EXPECT_EQ(scalar("select count(*) from data.produto where idncm = 21"), 220);
    EXPECT_EQ(scalar("select count(*) from data.produto where classeterapeutica = 2 and codigolistacontrolado = 'B1'"),
              183);
    // AM gives class 1 but is not in LISTACONTROLADO, so the list column stays NULL in the
    // remaining 917.
    EXPECT_EQ(scalar("select count(*) from data.produto where classeterapeutica = 1 and codigolistacontrolado is null"),
              917);
    EXPECT_EQ(scalar("select count(*) from data.produto where siglaunidade = 'un' and siglaunidadeestoque = 'un'"),
              366);
    EXPECT_EQ(scalar("select count(*) from data.produto where siglaunidade = 'ml' and calculoproduto = 0"), 734);
    // The text changes from one product to the next, so an observation attached to a neighbouring
    // product would lower this count.
    EXPECT_EQ(scalar("select count(*) from data.produto where observacaoproduto = 'OBS ' || (codigoproduto % 10)"),
              1100);
    EXPECT_EQ(scalar("select count(*) from data.produto where codigogrupo = 3"), 550);
    EXPECT_EQ(scalar("select count(*) from data.produto where codigogrupo = 9"), 550);
    EXPECT_EQ(scalar("select count(distinct idproduto) from data.produto"), 1100);
    EXPECT_EQ(block()[1], "Produtos Encontrados: 1100 | Gravados: 1100");
}

TEST_F(ProdutosTest, FinishedGoodsGroupCreatedOnce) {
    open("");
    // The first call creates the group with the number after setval 20; the second returns the
    // same number and adds nothing.
    const long long g = BuscarGrupoAcabado(ctx);
    EXPECT_EQ(g, 21);
    EXPECT_EQ(BuscarGrupoAcabado(ctx), 21);
    ResultSet rs = target.query("select * from data.grupo where tipogrupo = 2");
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.first()["descricaogrupo"].asText(), "ACABADO");
    EXPECT_DOUBLE_EQ(rs.first()["comissaogrupo"].asDouble(), 0);
    EXPECT_DOUBLE_EQ(rs.first()["percentualdescontogrupo"].asDouble(), 0);
    // With no source group code, this group cannot be found through setorfc as the target of a
    // source group.
    EXPECT_TRUE(rs.first()["setorfc"].isNull());
}

TEST_F(ProdutosTest, SourceReachedThroughTheServer) {
    // An empty host in the returned settings means that there is no server to use; the case is
    // then skipped and not failed.
    ConnectionSettings remote = test::overServer(test::freshSourceDatabase(kSourceCatalog));
    if (remote.host.empty()) GTEST_SKIP() << "no Firebird server for the tests";
    // openWith takes the source settings as given, here those of the server. The same source data
    // must give the same 6 products and review line as the main case.
    openWith(remote, kTargetCatalog);
    MigrarProdutos(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(scalar("select count(*) from data.produto"), 6);
    EXPECT_EQ(verificar(), "Produto : 3-7 ALFA Fator de correcao: 2,5\r\n");
}
