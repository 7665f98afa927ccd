#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rd;

namespace {

// Formula 1020 sets the start of the numbering: the first new header must be 1021. Products 500 to
// 502 exist here with the same codes as in the source, while 503 appears only as the product of
// formula 1020.
const char* const kAlvo = R"(
ALTER TABLE formafarmaceutica ADD COLUMN id_forma_farmaceutica varchar(2);
INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, id_forma_farmaceutica) VALUES
 (1, 'CREME', 1, 'CR'), (2, 'GEL', 2, 'G'), (3, 'CAPSULA', 0, 'C');
INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES
 (1, 'MATERIA PRIMA', 0), (3, 'BASE EXCIPIENTE', 0), (6, 'SEMI ACABADO', 1), (9, 'ACABADO', 2);
INSERT INTO unidade (siglaunidade, descricaounidade, tipounidade) VALUES ('g', 'Grama', 0), ('ml', 'Mililitro', 0),
 ('gt', 'Gota', 0);
INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto) VALUES
 (1, 1, 100, 'ACIDO'), (2, 1, 101, 'BASE'), (3, 9, 500, 'POMADA'), (4, 9, 501, 'XAROPE'), (5, 9, 502, 'CAPSULA X');
INSERT INTO formulapadrao (codigoformulapadrao, codigoproduto, descricaoformulapadrao) VALUES (1020, 503, 'ANTIGA');
)";

// Source products: 500, 501 and 502 carry formulas; 503 has no raw material
// in the target but a formula of its code exists there (1020, with product 503).
const char* const kProdutos =
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, ID_FORMA_FARMACEUTICA) VALUES "
    "(500, 9, 'POMADA', 'GRAMA', 'CR');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, ID_FORMA_FARMACEUTICA) VALUES "
    "(501, 9, 'XAROPE', NULL, 'CR');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, ID_FORMA_FARMACEUTICA) VALUES "
    "(502, 9, 'CAPSULA X', 'GTS', 'CR');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, ID_FORMA_FARMACEUTICA) VALUES "
    "(503, 9, 'SEM MP', 'ml', 'CR');";

// The unit and the extra argument go into the SQL as they are, so text must bring its own quotes
// and NULL can be passed bare. The extra argument is the form and counts only for the combined
// table, where an empty one means 'CR'. The code is a long long so that a test can pass one beyond
// 32 bits.
std::string componente(const char* tabela, int produto, long long codigo, const std::string& unidade,
                       const std::string& extra = "") {
    const std::string t = tabela;
    if (t == "T_PRODUTO_FORMULA")
        return "INSERT INTO T_PRODUTO_FORMULA (CD_PRODUTO, CD_MATERIA_PRIMA, TP_UNIDADE, PC_MATERIA_PRIMA, ID_QSP) "
               "VALUES (" + std::to_string(produto) + ", " + std::to_string(codigo) + ", " + unidade + ", 1.5, 'N');";
    return "INSERT INTO T_PRODUTO_CONJUGADO (CD_PRODUTO, CD_PRODUTO_CONJUGADO, TP_UNIDADE, ID_FORMA_FARMACEUTICA, "
           "PC_PRODUTO, ID_QSP) VALUES (" + std::to_string(produto) + ", " + std::to_string(codigo) + ", " + unidade +
           ", " + (extra.empty() ? "'CR'" : extra) + ", 1.5, 'N');";
}

class OficinaisTest : public test::MigrationTest<> {
protected:
    OficinaisTest() : MigrationTest("oficinais", 6) {}
    // The products go in ahead of the component rows that refer to them.
    void abrir(const std::string& origem) { openThenAddRows(std::string(kProdutos) + origem, kAlvo); }
    // "code:product:unit:split" of every header above 1020.
    std::vector<std::string> cabecalhos() {
        std::vector<std::string> out;
        for (const Row& r : target.query("select codigoformulapadrao, codigoproduto, siglaunidade, desmembrarformula "
                                         "from data.formulapadrao where codigoformulapadrao > 1020 order by 1"))
            out.push_back(r.at(0).asText() + ":" + r.at(1).asText() + ":" + r.at(2).asText() + ":" +
                          r.at(3).asText());
        return out;
    }
    // "formula:product:unit" of every item.
    std::vector<std::string> itens() {
        std::vector<std::string> out;
        for (const Row& r : target.query("select codigoformulapadrao, codigoproduto, siglaunidade "
                                         "from data.itemformulapadrao order by 1, 2"))
            out.push_back(r.at(0).asText() + ":" + r.at(1).asText() + ":" + r.at(2).asText());
        return out;
    }
};

}  // namespace

// The header unit comes from the source product and the item unit from the component row, so
// formula 1021 is in g while its item 101 is in ml.
TEST_F(OficinaisTest, OfficialFormulas) {
    abrir(componente("T_PRODUTO_FORMULA", 500, 100, "'GRAMA'") +
          componente("T_PRODUTO_FORMULA", 500, 101, "'GTS'") +           // no "GTS" row here: ml
          componente("T_PRODUTO_FORMULA", 500, 20000000000LL, "'ml'") +  // too large a code: not read
          componente("T_PRODUTO_FORMULA", 501, 100, "'ml'") +
          componente("T_PRODUTO_FORMULA", 502, 101, "'UNITARIO'") +
          componente("T_PRODUTO_FORMULA", 503, 999, "'ml'"));  // no raw material
    // Products 500, 501, 502 and 503 are walked, but 503 gets no header because its only
    // component, 999, is not a target product.
    MigrarFormulasPadraoOficinais(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    // Numbered after the highest code; GRAMA gives g, NULL ml, GTS gt.
    EXPECT_EQ(cabecalhos(), (std::vector<std::string>{"1021:500:g:0", "1022:501:ml:0", "1023:502:gt:0"}));
    // 503 got no header: its items do not go to formula 1020, whose product it is.
    EXPECT_EQ(itens(), (std::vector<std::string>{"1021:100:g", "1021:101:ml", "1022:100:ml", "1023:101:un"}));
    EXPECT_DOUBLE_EQ(target.query("select volumebaseformulapadrao from data.formulapadrao where codigoformulapadrao = 1021")
                         .first()
                         .at(0)
                         .asDouble(),
                     100.0);
    EXPECT_EQ(block()[0], "Funcionalidade: Migrar Formula Padrao Oficinal");
    EXPECT_EQ(block()[1], "Formulas Encontrados: 4 | Gravados: 4");
    EXPECT_TRUE(progressStarted("Importar Formula Padrao Oficinal", "4"));
    // The sequence restarts at the highest code plus the products walked, skipped ones included:
    // 1023 + 4 = 1027.
    EXPECT_EQ(scalar("select nextval('data.proxima_formulapadrao')"), 1023 + 4);
    EXPECT_TRUE(imported());
}

// Here the header unit comes from the combined row, not from the product: product 500 is in GRAMA,
// yet its headers are in ml. The last field is 1 where the official formulas have 0.
TEST_F(OficinaisTest, CombinedFormulas) {
    abrir(componente("T_PRODUTO_CONJUGADO", 500, 100, "'ml'") +
          componente("T_PRODUTO_CONJUGADO", 500, 101, "'ml'", "'G'") +  // another form: a header of its own
          componente("T_PRODUTO_CONJUGADO", 501, 100, "'UNITARIO'") +   // only UNITARIO rows: not read
          componente("T_PRODUTO_CONJUGADO", 502, 100, "'GRAMA'"));
    MigrarFormulasPadraoConjugadas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    // Product 500 has two forms and so two headers, 1021 and 1022. Product 501 takes no number,
    // which leaves 1023 for product 502.
    EXPECT_EQ(cabecalhos(), (std::vector<std::string>{"1021:500:ml:1", "1022:500:ml:1", "1023:502:g:1"}));
    // The items of a product go to the first header it received (which of
    // the two distinct rows of 500 comes first is the server's choice, and
    // with it the form that decides the items' unit).
    std::vector<std::string> formulaProduto;
    // The unit is left out because it may vary for product 500. Sorting the joined text gives
    // numeric order here, as the formula codes all have four digits.
    for (const Row& r : target.query("select codigoformulapadrao || ':' || codigoproduto from data.itemformulapadrao "
                                     "order by 1"))
        formulaProduto.push_back(r.at(0).asText());
    EXPECT_EQ(formulaProduto, (std::vector<std::string>{"1021:100", "1021:101", "1023:100"}));
    // Product 502 has a single row, so its item unit does not depend on the row order and can be
    // checked exactly.
    EXPECT_EQ(scalar("select count(*) from data.itemformulapadrao where codigoformulapadrao = 1023 and siglaunidade = 'g'"),
              1);
    EXPECT_EQ(block()[0], "Funcionalidade: Migrar Formula Padrao Oficinal");
    EXPECT_EQ(block()[1], "Formulas Encontrados: 3 | Gravados: 3");
    // Only the three rows read count towards the restart: 1023 + 3 = 1026.
    EXPECT_EQ(scalar("select nextval('data.proxima_formulapadrao')"), 1023 + 3);
}

TEST_F(OficinaisTest, FailureMessage) {
    abrir(componente("T_PRODUTO_FORMULA", 500, 100, "'GRAMA'"));
    // The old formula 1020 meets this constraint, so it can be added, while the first new header,
    // 1021, is refused.
    target.exec("alter table data.formulapadrao add constraint so_antigas check (codigoformulapadrao <= 1020)");
    MigrarFormulasPadraoConjugadas(ctx);  // nothing to read
    EXPECT_TRUE(ui.messages.empty());
    MigrarFormulasPadraoOficinais(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar formula padrao oficinal!\r", 0), 0u) << ui.messages[0];
    EXPECT_EQ(block()[0], "Funcionalidade: Migrar Formula Padrao Oficinal");
    EXPECT_EQ(block()[1], "Erro ao executar");
    // After a failure the sequence stands one above the highest stored code: 1020 + 1 = 1021.
    EXPECT_EQ(scalar("select nextval('data.proxima_formulapadrao')"), 1021);
}

// An ingredient code of 5000000000 passes the ingredients' own
// "< 10000000000" and overflows their integer cast: the area ends through its
// own path when it reaches that formula, and the header written before it
// stays, as does the sequence above it.
TEST_F(OficinaisTest, ASourceFailureAtAFormulaKeepsTheHeadersBeforeIt) {
    struct Caso {
        const char* nome;
        std::string origem;
        void (*migrar)(Context&);
        const char* cabecalho;
    };
    for (const Caso& c : std::vector<Caso>{
             {"oficinais",
              componente("T_PRODUTO_FORMULA", 500, 100, "'GRAMA'") + componente("T_PRODUTO_FORMULA", 501, 100, "'ml'") +
                  componente("T_PRODUTO_FORMULA", 501, 5000000000LL, "'ml'") +
                  componente("T_PRODUTO_FORMULA", 502, 101, "'ml'"),
              MigrarFormulasPadraoOficinais, "1021:500:g:0"},
             {"conjugadas",
              componente("T_PRODUTO_CONJUGADO", 500, 100, "'ml'") +
                  componente("T_PRODUTO_CONJUGADO", 501, 5000000000LL, "'ml'") +
                  componente("T_PRODUTO_CONJUGADO", 502, 101, "'ml'"),
              MigrarFormulasPadraoConjugadas, "1021:500:ml:1"},
         }) {
        SCOPED_TRACE(c.nome);
        abrir(c.origem);
        ui.messages.clear();
        EXPECT_NO_THROW(c.migrar(ctx));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].rfind("Erro ao importar formula padrao oficinal!\r", 0), 0u) << ui.messages[0];
        EXPECT_NE(ui.messages[0].find("overflow"), std::string::npos) << ui.messages[0];
        EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Formula Padrao Oficinal",
                                                     "Erro ao executar", ""}));
        EXPECT_EQ(cabecalhos(), (std::vector<std::string>{c.cabecalho}));
        EXPECT_EQ(scalar("select nextval('data.proxima_formulapadrao')"), 1022);
        EXPECT_FALSE(imported());
        EXPECT_TRUE(target.autoCommit());
        close();
    }
}

// A header whose source product the target lacks finds its product by the
// description, and marks it; the items of the source product go to the
// header it received.
TEST_F(OficinaisTest, AnOfficialFormulaFoundByItsDescription) {
    abrir("INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, TP_UNIDADE, ID_FORMA_FARMACEUTICA) VALUES "
          "(504, 9, 'POR DESCRICAO', 'GRAMA', 'CR');" +
          componente("T_PRODUTO_FORMULA", 504, 100, "'GRAMA'") + componente("T_PRODUTO_FORMULA", 504, 101, "'ml'"));
    target.exec("INSERT INTO data.produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, calculoproduto)"
                " VALUES (6, 9, 600, 'POR DESCRICAO', 0)");
    MigrarFormulasPadraoOficinais(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(cabecalhos(), (std::vector<std::string>{"1021:600:g:0"}));
    EXPECT_EQ(scalar("select calculoproduto from data.produto where codigoproduto = 600"), 2);
    EXPECT_EQ(itens(), (std::vector<std::string>{"1021:100:g", "1021:101:ml"}));
}
