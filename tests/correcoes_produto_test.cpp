#include "harness/MigrationTest.h"
#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/corrections/ConsultaPorProduto.h"
#include "migration/corrections/CorrecaoProduto.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace rd;

namespace {

class CorrecoesProdutoTest : public test::MigrationTest<> {
protected:
    CorrecoesProdutoTest() : MigrationTest("correcoes-produto", 1) {}

    // The columns the passes write, as text, of one target product.
    std::map<std::string, std::string> produto(long long grupo, long long codigo) {
        ResultSet rs = target.query(
            "select descricaoproduto, descricaorotuloproduto, valorcustoproduto, custoreferenciaproduto,"
            " fatorreferenciaproduto, estoqueminimoproduto, dosemaximadiariaproduto, siglaunidade"
            " from data.produto where codigogrupo = :G and codigoproduto = :P",
            {{"G", grupo}, {"P", codigo}});
        std::map<std::string, std::string> out;
        if (rs.rowCount() != 1) {
            ADD_FAILURE() << rs.rowCount() << " rows of product " << grupo << "-" << codigo;
            return out;
        }
        for (std::size_t c = 0; c < rs.columns().size(); ++c) {
            const Value& v = rs.first().at(c);
            out[rs.columns()[c]] = v.isNull() ? "NULL" : v.asText();
        }
        return out;
    }
    bool marcada(int codigo) { return MigrationControl(target, ui).FuncionalidadeImportada(codigo); }
};

// Source rows in the order the product statement reads them (group, code).
// Sale price = cost * (1 + profit / 100); DESCRPRD is the first 30
// characters of the description; QT_MAXIMA stands for DOMAXD where a test
// reads it so.
const char* const kOrigem =
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO, QT_MAXIMA) VALUES"
    " (100, 1, 'ACIDO ASCORBICO MICROENCAPSULADO 97 POR CENTO', 10, 50, 40);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO, QT_MAXIMA) VALUES"
    " (200, 1, 'BASE GEL', 0, 0, 0);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO, QT_MAXIMA) VALUES"
    " (300, 2, '   ', 2, 100, NULL);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO) VALUES"
    " (400, 2, 'SEM PRODUTO NO DESTINO', 5, 10);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO) VALUES"
    " (500, 3, 'ESSENCIA', 3, 10);";

// Code 100 is in groups 1 and 7; the group-1 row is the one the server gives first.
const char* const kDestino =
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, descricaorotuloproduto,"
    " valorcustoproduto, custoreferenciaproduto, fatorreferenciaproduto, estoqueminimoproduto,"
    " dosemaximadiariaproduto, siglaunidade) VALUES"
    " (1, 1, 100, 'DESCRICAO ANTIGA', 'ROTULO ANTIGO', 1, 1, 1, 5, 2, 'g'),"
    " (2, 7, 100, 'DESCRICAO ANTIGA', 'ROTULO ANTIGO', 1, 1, 1, 5, 2, 'g'),"
    " (3, 7, 200, 'DESCRICAO ANTIGA', 'ROTULO ANTIGO', 1, 1, 1, 5, 2, 'g'),"
    " (4, 9, 300, 'DESCRICAO DO PRODUTO TREZENTOS COM MAIS DE TRINTA', 'ROTULO ANTIGO', 1, 1, 1, 5, 2, 'g'),"
    " (5, 9, 500, 'DESCRICAO ANTIGA', 'ROTULO ANTIGO', 1, 1, 1, 5, 2, 'g');";

const std::map<std::string, std::string> kIntocado = {
    {"descricaoproduto", "DESCRICAO ANTIGA"}, {"descricaorotuloproduto", "ROTULO ANTIGO"},
    {"valorcustoproduto", "1"}, {"custoreferenciaproduto", "1"}, {"fatorreferenciaproduto", "1"},
    {"estoqueminimoproduto", "5"}, {"dosemaximadiariaproduto", "2"}, {"siglaunidade", "g"}};

std::map<std::string, std::string> com(std::map<std::string, std::string> base,
                                       const std::map<std::string, std::string>& mudancas);
const std::map<std::string, std::string> kIntocado300 =
    com(kIntocado, {{"descricaoproduto", "DESCRICAO DO PRODUTO TREZENTOS COM MAIS DE TRINTA"}});

std::map<std::string, std::string> com(std::map<std::string, std::string> base,
                                       const std::map<std::string, std::string>& mudancas) {
    for (const auto& [k, v] : mudancas) base[k] = v;
    return base;
}

std::map<std::string, std::string> precos(const std::string& custo, const std::string& ref, const std::string& fator,
                                          const std::map<std::string, std::string>& base = kIntocado) {
    return com(base, {{"valorcustoproduto", custo}, {"custoreferenciaproduto", ref}, {"fatorreferenciaproduto", fator}});
}

// The product statement with one of its columns read otherwise.
std::string origemCom(const std::string& coluna, const std::string& novaColuna) {
    std::string sql = ProdutoOrigem::sqlDadosProduto();
    const auto at = sql.find(coluna);
    EXPECT_NE(at, std::string::npos) << coluna;
    if (at != std::string::npos) sql.replace(at, coluna.size(), novaColuna);
    return sql;
}

const std::string kMoedaB = "cast('B' as varchar(1)) as MOEDA";
const std::string kMoedas =
    "cast(case P.CD_PRODUTO when 100 then 'D' when 300 then 'P' when 500 then 'X' else 'B' end as varchar(1)) as MOEDA";

}  // namespace

TEST_F(CorrecoesProdutoTest, PriceUpdateCorrectsTheFirstProductOfEachCode) {
    openThenAddRows(kOrigem, kDestino);
    AtualizarPrecos(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    // Cost 10 and sale 15 in "B": reference 10, factor 50, stored cost PRCOMN.
    EXPECT_EQ(produto(1, 100), precos("10", "10", "50"));
    // The second group holding code 100 is not corrected.
    EXPECT_EQ(produto(7, 100), kIntocado);
    // Cost 0 and sale 0.
    EXPECT_EQ(produto(7, 200), precos("0", "0", "0"));
    EXPECT_EQ(produto(9, 300), precos("2", "2", "100", kIntocado300));
    // Product 400 is not in the target: read, counted, nothing written.
    EXPECT_EQ(scalar("select count(*) from data.produto"), 5);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Atualizar Preços de Produtos",
                                                 "Encontrados: 5 | Gravados: 5", ""}));
    EXPECT_TRUE(progressStarted("Atualizar Preços de Produtos", "5"));
    EXPECT_EQ(ui.banners, std::vector<std::string>{"Carregando dados..."});
    EXPECT_FALSE(ui.bannerShown);
    EXPECT_TRUE(marcada(1));
    EXPECT_TRUE(target.autoCommit());
}

TEST_F(CorrecoesProdutoTest, CostAndSaleFollowTheGroupFilterAndMarkTheLabelFunctionality) {
    openThenAddRows(kOrigem, kDestino);
    options.setText("Ed_CodigoGrupoDescricaoProduto", "7");
    AcertarCustoVendaProduto(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Code 100 is found in group 1, which the filter leaves out; its group-7 row is not the one found.
    EXPECT_EQ(produto(1, 100), kIntocado);
    EXPECT_EQ(produto(7, 100), kIntocado);
    EXPECT_EQ(produto(7, 200), precos("0", "0", "0"));
    EXPECT_EQ(produto(9, 300), kIntocado300);
    // The written count is still every source row.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Acertar Custo/Venda Produto",
                                                 "Produtos Encontrados: 5 | Gravados: 5", ""}));
    EXPECT_TRUE(progressStarted("Acertar Custo/Venda Produto", "5"));
    EXPECT_TRUE(marcada(14));
    EXPECT_FALSE(marcada(22));

    // A filter that is not a number is 0: every group.
    options.setText("Ed_CodigoGrupoDescricaoProduto", "sete");
    AcertarCustoVendaProduto(ctx);
    EXPECT_EQ(produto(1, 100), precos("10", "10", "50"));
    EXPECT_EQ(produto(9, 300), precos("2", "2", "100", kIntocado300));
}

TEST_F(CorrecoesProdutoTest, QuotedCurrenciesUseTheProductTabQuotes) {
    openThenAddRows(kOrigem, kDestino);
    options.setText("ed_Dolar", "2,5");
    options.setText("ed_Paralelo", "4");
    // The quotes of the price tab are read by no pass.
    options.setText("medt_Dolar1", "9,99");
    options.setText("medt_Paralelo1", "9,99");
    correcoes::PassoProduto passo = correcoes::PassoAtualizarPrecos();
    passo.sqlOrigem = origemCom(kMoedaB, kMoedas);
    correcoes::CorrigirProdutos(ctx, passo);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(produto(1, 100), precos("10", "25", "50"));   // dólar: 25 and 37,5
    EXPECT_EQ(produto(9, 300), precos("2", "8", "100", kIntocado300));    // paralelo: 8 and 16
    EXPECT_EQ(produto(9, 500), precos("3", "1", "1"));      // no branch: the reference stays
}

TEST_F(CorrecoesProdutoTest, AZeroQuoteEndsThePriceUpdateKeepingWhatWasSaved) {
    openThenAddRows(kOrigem, kDestino);
    options.setText("ed_Dolar", "abc");  // not a number: 1
    options.setText("ed_Paralelo", "0");
    correcoes::PassoProduto passo = correcoes::PassoAtualizarPrecos();
    passo.sqlOrigem = origemCom(kMoedaB, kMoedas);
    correcoes::CorrigirProdutos(ctx, passo);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar atualizar preços!\r", 0), 0u) << ui.messages[0];
    EXPECT_GT(ui.messages[0].size(), std::string("Erro ao importar atualizar preços!\r").size());
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Atualizar Preços", "Erro ao executar", ""}));
    EXPECT_EQ(produto(1, 100), precos("10", "10", "50"));
    EXPECT_EQ(produto(7, 200), precos("0", "0", "0"));
    EXPECT_EQ(produto(9, 300), kIntocado300);
    EXPECT_FALSE(marcada(1));
    EXPECT_EQ(ctx.failures, 1);
}

TEST_F(CorrecoesProdutoTest, BlankSourceDescriptions) {
    openThenAddRows(kOrigem, kDestino);
    AcertarDescricaoRotulo(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(produto(1, 100), com(kIntocado, {{"descricaorotuloproduto", "ACIDO ASCORBICO MICROENCAPSULA"}}));
    // A blank source description: the label takes the product's own description, cut to 30.
    EXPECT_EQ(produto(9, 300)["descricaorotuloproduto"], "DESCRICAO DO PRODUTO TREZENTOS");
    EXPECT_EQ(produto(7, 100), kIntocado);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Acertar Descricao Produto",
                                                 "Produtos Encontrados: 5 | Gravados: 5", ""}));
    EXPECT_TRUE(progressStarted("Acertar Descrição Rotulo", "5"));
    EXPECT_TRUE(marcada(14));

    AcertarDescricaoProduto(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The label pass rewrote the group-1 row, which the server may now give
    // after the group-7 one: one of the two is corrected.
    EXPECT_EQ(scalar("select count(*) from data.produto where codigoproduto = 100"
                     " and descricaoproduto = 'ACIDO ASCORBICO MICROENCAPSULADO 97 POR CENTO'"), 1);
    // A blank source description leaves the product description as it was.
    EXPECT_EQ(produto(9, 300)["descricaoproduto"], "DESCRICAO DO PRODUTO TREZENTOS COM MAIS DE TRINTA");
    EXPECT_EQ(produto(7, 200)["descricaoproduto"], "BASE GEL");
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Acertar Descricao Produto",
                                                 "Produtos Encontrados: 5 | Gravados: 5", ""}));
    EXPECT_TRUE(progressStarted("Acertar Descrição Produto", "5"));
}

namespace {

// Branch 8 only; product 100 has two distinct values, 200 only another branch's.
const char* const kEstoque =
    "INSERT INTO fc03100 VALUES (8, 100, 12.5);"
    "INSERT INTO fc03100 VALUES (8, 100, 3);"
    "INSERT INTO fc03100 VALUES (8, 100, 3);"
    "INSERT INTO fc03100 VALUES (1, 200, 99);"
    "INSERT INTO fc03100 VALUES (8, 300, 7);"
    "INSERT INTO fc03100 VALUES (8, 300, NULL);";

const std::string kDoseB = "cast(null as double precision) as DOMAXD";
const std::string kDoseLida = "cast(P.QT_MAXIMA as double precision) as DOMAXD";

}  // namespace

TEST_F(CorrecoesProdutoTest, MinimumStockAndDailyDose) {
    openThenAddRows(std::string(kOrigem) + kEstoque, kDestino);
    correcoes::PassoProduto passo = correcoes::PassoEstoqueMinimo();
    passo.sqlOrigem = origemCom(kDoseB, kDoseLida);
    correcoes::CorrigirProdutos(ctx, passo);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The first distinct value of branch 8, and DOMAXD 40.
    EXPECT_EQ(produto(1, 100), com(kIntocado, {{"estoqueminimoproduto", "3"}, {"dosemaximadiariaproduto", "40"}}));
    // No row of branch 8 and DOMAXD 0: both stay.
    EXPECT_EQ(produto(7, 200), kIntocado);
    // NULL comes first among the distinct values; DOMAXD NULL leaves the dose.
    EXPECT_EQ(produto(9, 300), com(kIntocado300, {{"estoqueminimoproduto", "NULL"}}));
    EXPECT_EQ(produto(9, 500), kIntocado);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Acerta Estoque Minimo",
                                                 "Encontrados: 5 | Gravados: 5", ""}));
    EXPECT_TRUE(progressStarted("Acertar Estoque Minimo", "5"));
    EXPECT_TRUE(marcada(15));
}

// The statement of one product and the block's statement give each product
// the same rows in the same order; a block statement refused falls back to
// the statement of one product.
TEST_F(CorrecoesProdutoTest, BlockAnswersAreThoseOfOneProduct) {
    openThenAddRows(std::string(kOrigem) + kEstoque, kDestino);
    const char* umProduto = "select distinct estmi from fc03100 where cdfil = 8 and cdpro = :vmi_parcdpro";
    const auto bloco = [](const std::string& lista) {
        return "select distinct cdpro, estmi from fc03100 where cdfil = 8 and cdpro in " + lista +
               " order by cdpro, estmi";
    };
    const auto recusado = [](const std::string&) { return std::string("select nada from fc03100"); };
    const auto valores = [](const ResultSet& rs) {
        std::vector<std::string> out;
        for (const Row r : rs) out.push_back(r["ESTMI"].isNull() ? "NULL" : r["ESTMI"].asText());
        return out;
    };
    correcoes::ConsultaPorProduto porBloco(umProduto, bloco, "CDPRO"), semBloco(umProduto, recusado, "CDPRO");
    semBloco.antecipar(ctx, {100, 200, 300});
    for (long long p : {100, 200, 300, 900}) {
        SCOPED_TRACE(p);
        const ResultSet sozinho = source.query(umProduto, {{"vmi_parcdpro", p}});
        EXPECT_EQ(valores(semBloco.linhas(ctx, p)), valores(sozinho));
        const long long statements = source.stats().statements;
        porBloco.antecipar(ctx, {100, 200, 300});
        EXPECT_EQ(valores(porBloco.linhas(ctx, p)), valores(sozinho));
        // One statement for the block; 900, which it did not ask for, alone.
        EXPECT_EQ(source.stats().statements - statements, p == 900 ? 2 : 1);
    }
    EXPECT_EQ(valores(porBloco.linhas(ctx, 100)), (std::vector<std::string>{"3", "12,5"}));
    EXPECT_EQ(valores(porBloco.linhas(ctx, 300)), (std::vector<std::string>{"NULL", "7"}));
}

TEST_F(CorrecoesProdutoTest, MinimumStockFailureShowsTheServerMessageAlone) {
    openThenAddRows(std::string(kOrigem) + "DROP TABLE fc03100;", kDestino);
    AcertarEstoqueMinimo(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("FC03100"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(ui.messages[0].find("Erro ao"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Acerta estoque minimo", "Erro ao executar", ""}));
    EXPECT_EQ(produto(1, 100), kIntocado);
    EXPECT_FALSE(marcada(15));
}

// A shop-sized product list costs a handful of waits on the target, not
// one per product, and one source statement per block of products.
TEST_F(CorrecoesProdutoTest, ManyProductsCostFewRoundTrips) {
    const int n = 3000;
    openThenAddRows(
        "SET TERM ^ ;"
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN"
        "  WHILE (i <= " + std::to_string(n) + ") DO BEGIN"
        "    INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO)"
        "      VALUES (:i, 1, 'PRODUTO ' || :i, 10, 50);"
        "    INSERT INTO fc03100 VALUES (8, :i, :i);"
        "    i = i + 1;"
        "  END "
        "END^"
        "SET TERM ; ^",
        "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, estoqueminimoproduto)"
        " SELECT g, 1, g, 0 FROM generate_series(1, " + std::to_string(n) + ") g;");
    for (auto pass : {&AtualizarPrecos, &AcertarEstoqueMinimo}) {
        const long long waits = target.stats().roundTrips;
        const long long statements = source.stats().statements;
        pass(ctx);
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
        EXPECT_LT(target.stats().roundTrips - waits, n / 20);
        EXPECT_LT(source.stats().statements - statements, n / 100);
    }
    EXPECT_EQ(scalar("select count(*) from data.produto where custoreferenciaproduto = 10 and fatorreferenciaproduto = 50"), n);
    EXPECT_EQ(scalar("select count(*) from data.produto where estoqueminimoproduto = codigoproduto"), n);
}
