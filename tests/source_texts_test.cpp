// Texts as real shops' databases hold them: bytes Windows-1252 leaves
// undefined, NULs inside texts, accented folders.
#include "harness/MigrationTest.h"

#include "data/DbError.h"
#include "data/SourceConnection.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace rd;

namespace {

// A source expression building the text, and the text it must arrive as.
struct Hostile {
    const char* sql;
    std::string expected;
};

// A byte Windows-1252 leaves undefined arrives as the code point of the same number, 129 as
// U+0081, and NULs vanish. Order and number matter: BytesAreStoredAsTheShopsHaveThem takes the
// first seven by position, and the migration tests have the total of 9 written into their expected
// summary lines. A new text belongs at the end, with those lines changed too.
const std::vector<Hostile> kHostile = {
    {"'A' || ASCII_CHAR(129) || 'B'", "A\u0081B"},
    {"'A' || ASCII_CHAR(141) || 'B'", "A\u008DB"},
    {"'A' || ASCII_CHAR(143) || 'B'", "A\u008FB"},
    {"'A' || ASCII_CHAR(144) || 'B'", "A\u0090B"},
    {"'A' || ASCII_CHAR(157) || 'B'", "A\u009DB"},
    {"'ANTES' || ASCII_CHAR(0) || 'DEPOIS'", "ANTESDEPOIS"},
    {"ASCII_CHAR(0) || ASCII_CHAR(0) || 'X' || ASCII_CHAR(0)", "X"},
    {"'Farmácia São José €' || ASCII_CHAR(129) || ASCII_CHAR(0) || 'ç'", "Farmácia São José €\u0081ç"},
    {"'ÀÉÎÕÜ àéîõü ªº°'", "ÀÉÎÕÜ àéîõü ªº°"},
};

// Every hostile text into `table`(`codeColumn`, `textColumn`, ...) with codes from 1.
std::string inserts(const std::string& prefix, const std::string& suffix) {
    // With the prefix INSERT INTO T_GRUPO VALUES ( and the suffix ) the first statement is INSERT
    // INTO T_GRUPO VALUES (1, 'A' || ASCII_CHAR(129) || 'B'); and so on. The prefix must end where
    // the code goes, and the suffix completes the statement up to the semicolon, so a SELECT with
    // further columns fits as well.
    std::string sql;
    for (std::size_t i = 0; i < kHostile.size(); ++i)
        sql += prefix + std::to_string(i + 1) + ", " + kHostile[i].sql + suffix + ";";
    return sql;
}

TEST(SourceTexts, BytesAreStoredAsTheShopsHaveThem) {
    // The fixture itself: each text holds in the source the bytes it is meant to.
    ConnectionSettings db = test::freshSourceDatabase(inserts("INSERT INTO T_GRUPO VALUES (", ")"));
    SourceConnection c;
    c.connect(db);
    ResultSet rs = c.query(
        "SELECT CD_GRUPO, OCTET_LENGTH(DS_GRUPO) AS BYTES, ASCII_VAL(SUBSTRING(DS_GRUPO FROM 2 FOR 1)) AS SEGUNDO "
        "FROM T_GRUPO ORDER BY CD_GRUPO");
    ASSERT_EQ(rs.rowCount(), kHostile.size());
    const int undefinedBytes[] = {129, 141, 143, 144, 157};
    for (int i = 0; i < 5; ++i) {
        // The three bytes are A, the undefined byte and B; a byte turned into UTF-8 on the way in
        // would make four.
        EXPECT_EQ(rs.row(i)["BYTES"], Value(3));
        EXPECT_EQ(rs.row(i)["SEGUNDO"], Value(undefinedBytes[i]));
    }
    // ANTES, the NUL and DEPOIS make 5 + 1 + 6 = 12. The NUL is stored, so its absence in the
    // tests below comes from reading.
    EXPECT_EQ(rs.row(5)["BYTES"], Value(12));
    EXPECT_EQ(rs.row(6)["BYTES"], Value(4));
    EXPECT_EQ(rs.row(6)["SEGUNDO"], Value(0));
}

// Fixed-width, varying and memo texts, fully fetched and walked, embedded
// and over the server.
TEST(SourceTexts, EveryTextColumnArrivesWhole) {
    // Only V takes the expression; the UPDATE copies it to C and M, so the three column types
    // start from one stored text. The longest has 22 characters and fits CHAR(30), which fills the
    // rest with blanks.
    ConnectionSettings db = test::freshSourceDatabase(
        "CREATE TABLE TEXTOS (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(40), C CHAR(30), M BLOB SUB_TYPE TEXT);" +
        inserts("INSERT INTO TEXTOS SELECT ", " AS T, '', '' FROM RDB$DATABASE") +
        "UPDATE TEXTOS SET C = V, M = V;");
    std::vector<std::pair<std::string, ConnectionSettings>> ways = {{"embedded", db}};
    ConnectionSettings server = test::overServer(db);
    if (!server.host.empty()) ways.emplace_back("server", server);
    for (const auto& [way, settings] : ways) {
        SourceConnection c;
        c.connect(settings);
        // C is trimmed in SQL so it can be compared whole, while CHEIO shows the same column with
        // its padding. For the text ending in NUL the trim stops at that NUL, which reading then
        // drops, leaving X.
        const char* sql = "SELECT ID, V, TRIM(TRAILING FROM C) AS C, C AS CHEIO, M FROM TEXTOS ORDER BY ID";
        ResultSet fetched = c.query(sql);
        // The cursor advances in step with the finished query over the same rows, on one
        // connection, so both ways of reading meet the same expectations.
        SourceCursor cursor = c.open(sql);
        ASSERT_EQ(fetched.rowCount(), kHostile.size());
        for (std::size_t i = 0; i < kHostile.size(); ++i) {
            SCOPED_TRACE(way + ": " + kHostile[i].sql);
            ASSERT_TRUE(cursor.next());
            for (const Row& r : {fetched.row(i), cursor.row()}) {
                EXPECT_EQ(r["V"].asText(), kHostile[i].expected);
                EXPECT_EQ(r["C"].asText(), kHostile[i].expected);
                EXPECT_EQ(r["M"].asText(), kHostile[i].expected);
                // The fixed width keeps its padding; only the NULs go.
                EXPECT_EQ(r["CHEIO"].asText().find('\0'), std::string::npos);
                // rfind from position 0 can match only at the start, so the expected text has to
                // be a prefix and blanks may follow.
                EXPECT_EQ(r["CHEIO"].asText().rfind(kHostile[i].expected, 0), 0u);
            }
        }
    }
}

class GroupTextsTest : public test::MigrationTest<> {
protected:
    GroupTextsTest() : MigrationTest("textos-grupos", 2) {}
};

TEST_F(GroupTextsTest, GroupNamesReachTheTargetWhole) {
    open(inserts("INSERT INTO T_GRUPO VALUES (", ")"));
    MigrarGrupos(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // setorfc holds the source code as text, so the cast sorts by number; rows without a source
    // code are left out of the comparison.
    ResultSet rs = target.query(
        "select setorfc, descricaogrupo from data.grupo where setorfc is not null order by setorfc::int");
    ASSERT_EQ(rs.rowCount(), kHostile.size());
    for (std::size_t i = 0; i < kHostile.size(); ++i) {
        SCOPED_TRACE(kHostile[i].sql);
        EXPECT_EQ(rs.row(i)["setorfc"].asText(), std::to_string(i + 1));
        EXPECT_EQ(rs.row(i)["descricaogrupo"].asText(), kHostile[i].expected);
    }
    EXPECT_EQ(block()[1], "Grupos Encontrados: 9 | Gravados: 9");
}

class SupplierTextsTest : public test::MigrationTest<> {
protected:
    SupplierTextsTest() : MigrationTest("textos-fornecedores", 12) {}
};

// The inserts put 'x' in contact and district, and the UPDATE copies the stored name over both.
// The city SANTOS already exists in the target through the second script.
TEST_F(SupplierTextsTest, SupplierNamesAndContactsReachTheTargetWhole) {
    // Name, contact and district carry the same hostile text.
    open(inserts("INSERT INTO T_FORNECEDOR (CD_FORNECEDOR, RS_FORNECEDOR, NM_CONTATO, NM_BAIRRO, NM_CIDADE) "
                 "SELECT ",
                 " AS T, 'x', 'x', 'SANTOS' FROM RDB$DATABASE") +
             "UPDATE T_FORNECEDOR SET NM_CONTATO = RS_FORNECEDOR, NM_BAIRRO = RS_FORNECEDOR;",
         "INSERT INTO cidade VALUES (3, 'SANTOS', NULL);");
    MigrarFornecedores(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    ResultSet rs = target.query(
        "select f.codigofornecedor, f.nomefornecedor, f.contatofornecedor, b.nomebairro from data.fornecedor f "
        "left join data.bairro b on b.codigobairro = f.codigobairro order by f.codigofornecedor");
    ASSERT_EQ(rs.rowCount(), kHostile.size());
    for (std::size_t i = 0; i < kHostile.size(); ++i) {
        SCOPED_TRACE(kHostile[i].sql);
        EXPECT_EQ(rs.row(i)["codigofornecedor"].asInt(), static_cast<long long>(i + 1));
        EXPECT_EQ(rs.row(i)["nomefornecedor"].asText(), kHostile[i].expected);
        EXPECT_EQ(rs.row(i)["contatofornecedor"].asText(), kHostile[i].expected);
    }
    EXPECT_EQ(block()[1].rfind("Fornecedores Encontrados: 9", 0), 0u) << block()[1];
}

TEST(SourceTexts, DatabaseUnderAnAccentedFolder) {
    std::filesystem::path folder = std::filesystem::path(test::tempDir("acentos")) / "Farmácia São José #2";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    ConnectionSettings embedded;
    embedded.host = "embedded";
    embedded.database = (folder / "BASE.FDB").string();
    // The user falls back to SYSDBA when the variable is empty; the password has no fallback and
    // is passed on empty.
    embedded.user = test::environment("REDODERIVI_TEST_FBUSER").empty() ? "SYSDBA" : test::environment("REDODERIVI_TEST_FBUSER");
    embedded.password = test::environment("REDODERIVI_TEST_FBPASSWORD");
    {
        // The maker has its own block so that its connection is gone before the file is opened
        // again below, embedded or by the server.
        SourceConnection maker;
        maker.createDatabase(embedded);
        maker.executeImmediate("CREATE TABLE LOJA (NOME VARCHAR(40))");
        maker.executeImmediate("INSERT INTO LOJA VALUES (:N)", Params{{"N", Value("Farmácia São José")}});
    }
    // The file is where the person named it, not under a mangled name.
    ASSERT_TRUE(std::filesystem::exists(folder / "BASE.FDB"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    ::chmod((folder / "BASE.FDB").c_str(), 0666);

    std::vector<std::pair<std::string, ConnectionSettings>> ways = {{"embedded", embedded}};
    ConnectionSettings server = test::overServer(embedded);
    if (!server.host.empty()) ways.emplace_back("server", server);
    for (const auto& [way, settings] : ways) {
        SCOPED_TRACE(way);
        SourceConnection c;
        ASSERT_NO_THROW(c.connect(settings));
        EXPECT_EQ(c.query("SELECT NOME FROM LOJA").first()["NOME"], Value("Farmácia São José"));
        // The path the engine itself reports must equal the absolute path, with accents, spaces
        // and # intact.
        EXPECT_EQ(c.query("SELECT MON$DATABASE_NAME FROM MON$DATABASE").first().at(0).asText(),
                  std::filesystem::absolute(folder / "BASE.FDB").string());
        c.disconnect();

        // A missing file is named in the message as the person wrote it.
        ConnectionSettings missing = settings;
        // Only the database name differs from the settings that just connected, so the failure
        // comes from the file and not from the login.
        missing.database = (folder / "Não Há.FDB").string();
        try {
            c.connect(missing);
            ADD_FAILURE() << "connected to a missing file";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find("Não Há.FDB"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
