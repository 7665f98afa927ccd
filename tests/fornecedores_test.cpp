/*
 * Runs the supplier migration against a real source and target database and compares what it
 * leaves behind with literal values. The usual path is open(), which takes SQL for the source and
 * the target, then MigrarFornecedores(ctx), then reads of the target tables, the sequence, the log
 * block and the messages gathered in ui. Rows that must be in place when the migration starts go
 * in through open() or straight after it, before the call. One test stands apart from the fixture
 * and checks the text conversion on its own.
 */
#include "migration/engine/AnsiToUtf8.h"
#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace rd;

namespace {

class FornecedoresTest : public test::MigrationTest<> {
protected:
    FornecedoresTest() : MigrationTest("fornecedores", 12) {}
    // Searches by code, so a test does not depend on row order. A missing code marks the test as
    // failed but still returns the first row, so later mismatches may only echo the "no supplier"
    // failure. Callers assert the row count first, which guarantees there is a row to return.
    Row fornecedor(const ResultSet& rs, long long codigo) {
        for (const Row& r : rs)
            if (r["codigofornecedor"].asInt() == codigo) return r;
        // The non-fatal form is needed here: the fatal macros return without a value, which a
        // function returning Row cannot do.
        ADD_FAILURE() << "no supplier " << codigo;
        return rs.first();
    }
};

// 21 characters plus 279 make 300. The three leading blanks show the order of the steps: trimming
// first and then cutting to 20 gives "PRIMEIROS VINTE CAXX", while cutting first would leave
// "PRIMEIROS VINTE C". It must stay above kFornecedores, which is built from it during start-up.
const std::string kObservacao300 = "   PRIMEIROS VINTE CA" + std::string(279, 'X');

// Columns: code, name, trade name, CNPJ, CPF, IE, address, number, observation,
// postal code, phone, contact phone, contact, home page, e-mail, district, city, state.
const std::string kFornecedores =
    "INSERT INTO T_FORNECEDOR VALUES (1, 'DROGAS ALFA LTDA', 'ALFA', '12.345.678/0001-95', '123.456.789-09', "
    "'ISENTO', '  RUA DAS FLORES 10  ', '10', 'AÇÃO É ÓTIMA', '01310100', '(11) 3333-4444', '(11) 5555', "
    "'JOSÉ', 'www.alfa.com.br', 'alfa@alfa.com.br', ' CENTRO ', ' SÃO PAULO ', 'SP');"
    "INSERT INTO T_FORNECEDOR VALUES (2, 'BETA', NULL, '12345678000195', NULL, NULL, NULL, NULL, '" +
    kObservacao300 +
    "', '30130000', NULL, NULL, NULL, NULL, NULL, NULL, 'SÃO PAULO', 'sp');"
    "INSERT INTO T_FORNECEDOR VALUES (3, 'GAMA', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, 'CENTRO', 'SANTOS', NULL);";

}  // namespace

// The choice is made for the whole text, not byte by byte. C3 A9 alone would be a valid "é", but
// the E9 after it starts a sequence that never ends, so all three bytes are read as Windows-1252.
TEST(AnsiToUtf8, KeepsProgramTextsAndConvertsOnlyWindows1252Bytes) {
    struct Case {
        // A hex escape runs until the first character that is not a hex digit; here the letter O
        // and the blank end it.
        std::string in, out;
    } cases[] = {
        {"AÇÃO É ÓTIMA", "AÇÃO É ÓTIMA"},   // already UTF-8: not encoded a second time
        {"plain", "plain"},
        {"", ""},
        {"\xC7\xC3O", "ÇÃO"},               // Windows-1252 bytes
        {"\x80 5", "€ 5"},
        {"\xC3\xA9\xE9", "Ã©é"},           // not valid UTF-8 as a whole: every byte is a character
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiToUtf8(c.in), c.out) << c.in;
}

// The three suppliers cover the three ways to a district or city: created (supplier 1), found
// after being created in the same run (supplier 2's city), and already in the target (supplier 3's
// city).
TEST_F(FornecedoresTest, SuppliersWithTheirDistrictsCitiesAndStates) {
    // City 40 is inserted before city 3, so the next code, 41, can come neither from the row count
    // nor from the last row inserted.
    open(kFornecedores,
         "INSERT INTO bairro VALUES (7, 'VILA'); INSERT INTO cidade VALUES (40, 'CAMPINAS', NULL);"
         "INSERT INTO cidade VALUES (3, 'SANTOS', NULL);");
    MigrarFornecedores(ctx);
    // The streamed text is evaluated only when the assertion fails, and then messages[0] exists.
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    const ResultSet rs = target.query("select * from data.fornecedor order by codigofornecedor");
    ASSERT_EQ(rs.rowCount(), 3u);
    const Row alfa = fornecedor(rs, 1);
    EXPECT_EQ(alfa["nomefornecedor"].asText(), "DROGAS ALFA LTDA");
    // A CNPJ or CPF written with punctuation keeps its digits.
    EXPECT_EQ(alfa["cnpjfornecedor"].asText(), "12345678000195");
    EXPECT_EQ(alfa["cpffornecedor"].asText(), "12345678909");
    // Unlike the CNPJ and CPF, this field is not reduced to digits, or "ISENTO" would be lost.
    EXPECT_EQ(alfa["iefornecedor"].asText(), "ISENTO");
    EXPECT_EQ(alfa["enderecofornecedor"].asText(), "RUA DAS FLORES 10");
    EXPECT_EQ(alfa["complementofornecedor"].asText(), "AÇÃO É ÓTIMA");
    EXPECT_EQ(alfa["cepfornecedor"].asText(), "01310100");
    EXPECT_EQ(alfa["siglaestado"].asText(), "SP");
    EXPECT_EQ(alfa["dddfornecedor"].asText(), "");
    // Checked apart from the text, because the column must hold an empty string and not NULL.
    EXPECT_FALSE(alfa["dddfornecedor"].isNull());
    // Phones keep their punctuation, and the area code stays inside the number rather than moving
    // to dddfornecedor.
    EXPECT_EQ(alfa["telefonefornecedor"].asText(), "(11) 3333-4444");
    EXPECT_EQ(alfa["faxfornecedor"].asText(), "(11) 5555");
    EXPECT_EQ(alfa["contatofornecedor"].asText(), "JOSÉ");
    EXPECT_EQ(alfa["homepagefornecedor"].asText(), "www.alfa.com.br");
    EXPECT_EQ(alfa["emailfornecedor"].asText(), "alfa@alfa.com.br");
    // The source has '10' for this supplier, but the number is not carried into its own column.
    EXPECT_TRUE(alfa["numeroenderecofornecedor"].isNull());
    // New districts and cities continue after the highest codes.
    EXPECT_EQ(alfa["codigobairro"].asInt(), 8);
    EXPECT_EQ(alfa["codigocidade"].asInt(), 41);

    const Row beta = fornecedor(rs, 2);
    EXPECT_EQ(beta["cnpjfornecedor"].asText(), "12345678000195");
    EXPECT_EQ(beta["cpffornecedor"].asText(), "");
    EXPECT_EQ(beta["complementofornecedor"].asText(), "PRIMEIROS VINTE CAXX");
    EXPECT_EQ(beta["cepfornecedor"].asText(), "30130000");
    EXPECT_TRUE(beta["siglaestado"].isNull());  // "sp" is not a state code
    // A missing district stays NULL and creates no row, which the count of two districts further
    // down confirms.
    EXPECT_TRUE(beta["codigobairro"].isNull());
    EXPECT_EQ(beta["codigocidade"].asInt(), 41);  // the city created for supplier 1
    EXPECT_EQ(beta["cepfornecedor"].asText(), "30130000");

    const Row gama = fornecedor(rs, 3);
    EXPECT_EQ(gama["codigobairro"].asInt(), 8);   // found by name
    EXPECT_EQ(gama["codigocidade"].asInt(), 3);   // an existing city
    EXPECT_TRUE(gama["siglaestado"].isNull());
    EXPECT_TRUE(gama["cepfornecedor"].isNull());
    EXPECT_EQ(gama["complementofornecedor"].asText(), "");

    // ' SÃO PAULO ' and 'SÃO PAULO' must end as one city, so names are trimmed before they are
    // looked up.
    EXPECT_EQ(scalar("select count(*) from data.cidade where nomecidade = 'SÃO PAULO'"), 1);
    EXPECT_EQ(scalar("select count(*) from data.bairro"), 2);
    // Highest supplier code 3 plus the 3 written.
    EXPECT_EQ(scalar("select nextval('data.proximo_fornecedor')"), 6);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Fornecedor",
                                                 "Fornecedores Encontrados: 3 | Gravados: 3", ""}));
    EXPECT_TRUE(imported());
    EXPECT_EQ(ui.progress().title, "Processo Concluído");
    EXPECT_TRUE(target.autoCommit());
}

// Supplier 1 is written, supplier 2 hits the existing code and supplier 3 is never reached. What
// was written before the error stays, so this is not a rollback of the whole run.
TEST_F(FornecedoresTest, DuplicateCodeStopsAfterTheEarlierRows) {
    open(kFornecedores);
    // After the first clean-up, which empties the suppliers.
    target.exec("INSERT INTO data.fornecedor (codigofornecedor, nomefornecedor) VALUES (2, 'JÁ EXISTE')");
    MigrarFornecedores(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // server's own text follows.
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO MIGRAR FORNECEDOR: ", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("fornecedor"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Fornecedor", "Erro ao executar", ""}));
    EXPECT_EQ(scalar("select count(*) from data.fornecedor where codigofornecedor = 1"), 1);
    EXPECT_EQ(scalar("select count(*) from data.fornecedor where codigofornecedor = 3"), 0);
    // The row already there is neither overwritten nor removed.
    EXPECT_EQ(target.query("select nomefornecedor from data.fornecedor where codigofornecedor = 2").first().at(0).asText(),
              "JÁ EXISTE");
    // The city created for the first supplier stays.
    EXPECT_EQ(scalar("select count(*) from data.cidade where nomecidade = 'SÃO PAULO'"), 1);
    EXPECT_FALSE(imported());
    EXPECT_EQ(ctx.failures, 1);
    EXPECT_TRUE(target.autoCommit());
}

// With nothing written, the highest code plus the number of rows would be the highest code itself
// and would collide. The sequence therefore restarts at highest plus one: 7 gives 8, and an empty
// table gives 1.
TEST_F(FornecedoresTest, EmptySourceRestartsOneAboveTheHighestCode) {
    struct Case {
        const char* target;
        long long proximo;
    } cases[] = {
        {"", 1},
        {"INSERT INTO data.fornecedor (codigofornecedor, nomefornecedor) VALUES (7, 'SETE')", 8},
    };
    for (const Case& c : cases) {
        open("");
        // Tests the first character, so the empty case sends no statement.
        if (*c.target) target.exec(c.target);
        // Moves the sequence away first: without a restart nextval would give 51, so a pass proves
        // the migration set it.
        target.exec("select setval('data.proximo_fornecedor', 50)");
        MigrarFornecedores(ctx);
        EXPECT_TRUE(ui.messages.empty());
        // The target system's next code does not collide with the highest one.
        EXPECT_EQ(scalar("select nextval('data.proximo_fornecedor')"), c.proximo) << c.target;
        EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Fornecedor",
                                                     "Fornecedores Encontrados: 0 | Gravados: 0", ""}));
        EXPECT_TRUE(imported());
        close();
    }
}

// Digits are kept and padded on the left to eight, so '1310100' regains its zero and '123' becomes
// 00000123. A text without digits becomes NULL rather than eight zeros.
TEST_F(FornecedoresTest, PostalCodesAsTheTargetKeepsThem) {
    struct Case {
        const char* source;  // SQL literal
        Value cep;
    } cases[] = {
        {"'30130-010'", "30130010"}, {"'30.130-010'", "30130010"}, {"'1310100'", "01310100"},
        {"'01310100'", "01310100"},  {"'123'", "00000123"},        {"' 0131 0100 '", "01310100"},
        {"'SEM CEP'", Value()},      {"''", Value()},              {"NULL", Value()},
    };
    std::string rows;
    long long codigo = 0;
    // The source text is pasted in as an SQL literal with its own quotes, which lets the table
    // hold both '' and NULL. Codes run from 1 in the order of the cases.
    for (const Case& c : cases)
        rows += "INSERT INTO T_FORNECEDOR (CD_FORNECEDOR, RS_FORNECEDOR, NR_CEP) VALUES (" +
                std::to_string(++codigo) + ", 'F', " + c.source + ");";
    open(rows);
    MigrarFornecedores(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    const ResultSet rs = target.query("select codigofornecedor, cepfornecedor from data.fornecedor");
    ASSERT_EQ(rs.rowCount(), std::size(cases));
    for (const Row& r : rs) {
        // The query has no ORDER BY, so the case is found from the code, less one, and not from
        // the row's position.
        const Case& c = cases[r.at(0).asInt() - 1];
        EXPECT_EQ(r.at(1), c.cep) << c.source;
    }
    EXPECT_EQ(block()[1], "Fornecedores Encontrados: 9 | Gravados: 9");
}

// The source rows come from a Firebird block; SET TERM changes the terminator so that the
// semicolons inside the body do not end the statement early.
TEST_F(FornecedoresTest, DistrictsCitiesAndTextsAcrossSourceBlocks) {
    // More rows than one block of the walk: a district or city created in one
    // block is found by name in the next, and every block's texts are cleaned.
    open("SET TERM ^ ;\n"
         "EXECUTE BLOCK AS\n"
         "DECLARE i INTEGER = 1;\n"
         "BEGIN\n"
         "  WHILE (i <= 1200) DO\n"
         "  BEGIN\n"
         "    INSERT INTO T_FORNECEDOR (CD_FORNECEDOR, RS_FORNECEDOR, NM_CONTATO, NM_BAIRRO, NM_CIDADE)\n"
         "    VALUES (:i, 'FORNECEDOR ' || :i, 'JOSÉ', 'BAIRRO ' || mod(:i, 7), ' CIDADE ' || mod(:i, 3));\n"
         "    i = i + 1;\n"
         "  END\n"
         "END^\n"
         "SET TERM ; ^\n");
    MigrarFornecedores(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(scalar("select count(*) from data.fornecedor"), 1200);
    EXPECT_EQ(scalar("select count(*) from data.bairro"), 7);
    EXPECT_EQ(scalar("select count(*) from data.cidade"), 3);
    // 7 and 3 share no factor, so the two remainders meet in all 7 * 3 = 21 pairs.
    EXPECT_EQ(scalar("select count(distinct (codigobairro, codigocidade)) from data.fornecedor"), 21);
    // Counts alone would miss a wrong link, so the district name is worked out again from the
    // supplier code.
    EXPECT_EQ(scalar("select count(*) from data.fornecedor f join data.bairro b using (codigobairro) "
                     "where b.nomebairro = 'BAIRRO ' || (f.codigofornecedor % 7)"),
              1200);
    EXPECT_EQ(scalar("select count(*) from data.fornecedor where nomefornecedor = 'FORNECEDOR ' || codigofornecedor "
                     "and contatofornecedor = 'JOSÉ'"),
              1200);
    // Highest code 1200 plus 1200 rows written.
    EXPECT_EQ(scalar("select nextval('data.proximo_fornecedor')"), 2400);
    EXPECT_TRUE(std::any_of(ui.progressLog.begin(), ui.progressLog.end(),
                            [](const ProgressState& p) { return p.title == "Migrar Fornecedor" && p.current == 1200; }));
    EXPECT_EQ(block()[1], "Fornecedores Encontrados: 1200 | Gravados: 1200");
}

TEST_F(FornecedoresTest, SourceReachedThroughTheServer) {
    ConnectionSettings remote = test::overServer(test::freshSourceDatabase(kFornecedores));
    // An empty host means there is no server to reach; the test is then skipped, not failed.
    if (remote.host.empty()) GTEST_SKIP() << "no Firebird server for the tests";
    openWith(remote, "");
    MigrarFornecedores(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // Accented text must arrive the same over a server connection as from the source the other
    // tests open.
    EXPECT_EQ(target.query("select complementofornecedor from data.fornecedor where codigofornecedor = 1")
                  .first()
                  .at(0)
                  .asText(),
              "AÇÃO É ÓTIMA");
    EXPECT_EQ(scalar("select count(*) from data.fornecedor"), 3);
}
