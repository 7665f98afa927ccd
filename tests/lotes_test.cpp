/*
 * Runs the lot migrations end to end from a source to a target database and checks what they leave
 * in data.lote, data.filial, the lot sequence, the log block, the messages and the imported marks.
 * A test loads SQL into both databases with openThenAddRows, sets options, calls a Migrar function
 * on the shared context and reads the target back through lote(), lotes() and the scalar helpers.
 * The SQL constants mix rows that must be taken with rows that must be left out, so adding a row
 * to kLotes changes the counts expected by several tests. Validity dates are relative to
 * current_date, so the fixtures do not age.
 */
#include "harness/MigrationTest.h"
#include "migration/engine/Engine.h"
#include "migration/engine/Migrations.h"
#include "data/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace rd;

namespace {

class LotesTest : public test::MigrationTest<> {
protected:
    // imported() takes no code, so the tests of the other kinds ask MigrationControl with their
    // own: 9 for semi-finished, 10 for packaging and 8 for homeopathy.
    LotesTest() : MigrationTest("lotes", 7) {}

    // One written lot as text columns, keyed by its product and supplier lot.
    std::map<std::string, std::string> lote(long long produto, const std::string& loteFornecedor = "") {
        // Dates are formatted by the database, so the expected texts do not depend on how a date
        // value is converted here. The :L condition and its parameter hang on the same emptiness
        // test and must change together, or the statement and its Params would no longer match.
        ResultSet rs = target.query(
            "select codigogrupo, codigofornecedor, lotefornecedor, procedencialote,"
            " to_char(dataentradalote, 'YYYY-MM-DD HH24:MI:SS') as entrada,"
            " to_char(datafabricacaolote, 'YYYY-MM-DD') as fabricacao,"
            " to_char(datavalidadelote, 'YYYY-MM-DD') as validade,"
            " fatorcorrecaolote, densidadelote, quantidadelote, quantidadecomprometidalote, codigofilial,"
            " dinamizacaolote, metodolote, loteemuso, fatorufc, fatorui, fatorutr"
            " from data.lote where codigoproduto = :P" +
                std::string(loteFornecedor.empty() ? "" : " and lotefornecedor = :L"),
            loteFornecedor.empty() ? Params{{"P", produto}} : Params{{"P", produto}, {"L", loteFornecedor}});
        std::map<std::string, std::string> out;
        // This failure does not stop the test. The caller gets an empty map, where operator[]
        // yields an empty text for each column, so a comparison with "" could still pass, but the
        // test has already failed here.
        if (rs.rowCount() != 1) {
            ADD_FAILURE() << rs.rowCount() << " lots of product " << produto << " " << loteFornecedor;
            return out;
        }
        for (std::size_t c = 0; c < rs.columns().size(); ++c) {
            const Value& v = rs.first().at(c);
            // Null becomes the word NULL so that it differs from an empty text: MigrarLotes leaves
            // procedencialote null, while the semi-finished and homeopathy kinds write "". Numbers
            // arrive with a decimal comma, as in "2,5".
            out[rs.columns()[c]] = v.isNull() ? "NULL" : v.asText();
        }
        return out;
    }
    long long lotes() { return scalar("select count(*) from data.lote"); }
    std::string scalarText(const std::string& sql) {
        // Null gives an empty text here, unlike in lote(). A query that must tell the two apart
        // has to do so itself, as the UFC test does with coalesce.
        const Value v = target.query(sql).first().at(0);
        return v.isNull() ? "" : v.asText();
    }
};

// Groups of every type the lot kinds read, products in them (101, 102, 201
// and 301 controlled), suppliers 7 and 10 (10 with an empty CNPJ) and the
// branch 6.
const char* const kDestino =
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES"
    " (1, 'MATERIA PRIMA', 0), (2, 'SEMI ACABADO', 1), (3, 'ACABADO', 2), (4, 'EMBALAGEM', 4);"
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, classeterapeutica) VALUES"
    " (1, 1, 100, 'ALFA', 0), (2, 1, 101, 'CONTROLADO A', 1), (3, 1, 102, 'CONTROLADO B', 2),"
    " (4, 2, 200, 'SEMI', NULL), (5, 2, 201, 'SEMI CONTROLADO', 1),"
    " (6, 4, 300, 'FRASCO', 0), (7, 4, 301, 'FRASCO CONTROLADO', 2), (8, 3, 400, 'ACABADO', NULL);"
    "INSERT INTO fornecedor (codigofornecedor, cnpjfornecedor) VALUES (7, '12345678000199'), (10, '');"
    "INSERT INTO filial VALUES (6, 'MATRIZ');";

// Columns: branch, product, lot, supplier, received, made, valid until,
// dilution, density, stock, UTR/UI, UFC, UFC unit, method, dynamization, in use.
const char* const kLotes =
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'ALFA-0123456789-ABCDEFG', 7, '2024-01-10', '2024-01-05',"
    " current_date + 100, 2.5, 1.2, 2.123456, 3, 2, 5, 'CH', 6, 'S');"
    "INSERT INTO T_PRODUTO_LOTE VALUES (2, 100, 'SEM DATAS', NULL, NULL, NULL,"
    " current_date, 1, 0, 5, 0.5, NULL, 5, NULL, NULL, 'N');"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'FORNECEDOR AUSENTE', 55, '2024-02-01', '2024-02-01',"
    " current_date + 1, 0, NULL, 1, 1, 0, 0, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'FORNECEDOR ZERO', 0, '2024-02-01', '2024-02-01',"
    " current_date + 1, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 999, 'SEM PRODUTO', 7, NULL, NULL, current_date + 1,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 101, 'CONTROLADO 1', 7, NULL, NULL, current_date + 1,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 102, 'CONTROLADO 2', 7, NULL, NULL, current_date + 1,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 400, 'ACABADO', 7, NULL, NULL, current_date + 1,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    // Not read: expired, no stock, stock NULL.
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'VENCIDO', 7, NULL, NULL, current_date - 1,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'SEM ESTOQUE', 7, NULL, NULL, current_date + 1,"
    " NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'ESTOQUE NULO', 7, NULL, NULL, current_date + 1,"
    " NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);";

// Semi-finished (200, 201) and packaging (300, 301) lots of branch 3, one
// raw material of that branch and one semi-finished lot of branch 4.
const char* const kLotesSemiEmbalagem =
    "INSERT INTO T_PRODUTO_LOTE VALUES (3, 200, 'SEMI', 55, NULL, '2024-03-01', current_date + 5,"
    " NULL, NULL, 2.123456, 2, 1, 1, 'CH', 6, 'S');"
    "INSERT INTO T_PRODUTO_LOTE VALUES (3, 201, 'SEMI CONTROLADO', 7, NULL, NULL, current_date + 5,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (3, 300, 'FRASCO', 7, NULL, NULL, current_date + 5,"
    " 3, 0.9, 4, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (3, 301, 'FRASCO CONTROLADO', 7, NULL, NULL, current_date + 5,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (3, 100, 'MATERIA PRIMA', 7, NULL, NULL, current_date + 5,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO T_PRODUTO_LOTE VALUES (4, 200, 'OUTRA FILIAL', 7, NULL, NULL, current_date + 5,"
    " NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);";

// Columns: branch, product, lot, received, valid until, unit, potency, status.
const char* const kLotesHomeopatia =
    "INSERT INTO FC038A1 VALUES (1, 100, 'H1', '2024-04-01', current_date + 30, 'CH', 30, 'L');"
    "INSERT INTO FC038A1 VALUES (1, 100, 'H1', '2024-04-01', current_date + 30, 'CH', 30, 'L');"
    "INSERT INTO FC038A1 VALUES (1, 100, 'H2', NULL, current_date, 'DH', 6, 'B');"
    "INSERT INTO FC038A1 VALUES (1, 200, 'SEMI', NULL, current_date + 30, 'CH', 5, 'L');"
    "INSERT INTO FC038A1 VALUES (1, 100, 'VENCIDO', NULL, current_date - 1, 'CH', 5, 'L');"
    "INSERT INTO FC038A1 VALUES (2, 100, 'OUTRA FILIAL', NULL, current_date + 30, 'CH', 5, 'L');";

// Builds a Firebird script that inserts lots L1 to Ln of product 100, with supplier 7, stock 1 and
// ten days of validity, so each one qualifies for writing. SET TERM changes the terminator to ^
// because the block itself contains semicolons, at which the script would otherwise be split.
std::string lotesGerados(int n) {
    return "SET TERM ^ ;\n"
           "EXECUTE BLOCK AS\n"
           "DECLARE i INTEGER = 1;\n"
           "BEGIN\n"
           "  WHILE (i <= " + std::to_string(n) + ") DO\n"
           "  BEGIN\n"
           "    INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)\n"
           "    VALUES (1, 100, 'L' || :i, 7, current_date + 10, 1);\n"
           "    i = i + 1;\n"
           "  END\n"
           "END^\n"
           "SET TERM ; ^\n";
}

}  // namespace

// kLotes holds eleven rows. The expired one and the two without stock are not read, which leaves 8
// found; product 999 and the controlled 101 and 102 are then skipped, which leaves 5 written. The
// lot valid until today still counts as valid.
TEST_F(LotesTest, LotsOfExistingProductsWithTheirSuppliersDatesAndFactors) {
    openThenAddRows(kLotes, kDestino);
    options.setText("ed_FornecedorInterno", "3");
    options.setChecked("cb_Quantidade", true);
    MigrarLotes(ctx);
    // The streamed messages[0] is evaluated only when the assertion fails, that is when there is
    // at least one message, so the index is valid. It puts the migration's own error into the test
    // output.
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];

    // The missing product and the two controlled ones are skipped but counted.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lote", "Lotes Encontrados: 8 | Gravados: 5", ""}));
    // The progress total is the number of rows read, 8, not the 5 written.
    EXPECT_TRUE(progressStarted("Importar Lote", "8"));
    EXPECT_EQ(lotes(), 5);
    EXPECT_TRUE(imported());

    // The 23-character lot name is cut to 20. Quantity 2.123456 is rounded to five decimals,
    // fatorufc is 2 * 5 = 10, and the single UTR/UI value 3 fills both fatorui and fatorutr. The
    // source's method CH and dynamization 6 are not carried over by this kind, and 'S' becomes 1.
    EXPECT_EQ(lote(100, "ALFA-0123456789-ABCD"),
              (std::map<std::string, std::string>{
                  {"codigogrupo", "1"}, {"codigofornecedor", "7"}, {"lotefornecedor", "ALFA-0123456789-ABCD"},
                  {"procedencialote", "NULL"}, {"entrada", "2024-01-10 00:00:00"}, {"fabricacao", "2024-01-05"},
                  {"validade", scalarText("select to_char(current_date + 100, 'YYYY-MM-DD')")},
                  {"fatorcorrecaolote", "2,5"}, {"densidadelote", "1,2"}, {"quantidadelote", "2,12346"},
                  {"quantidadecomprometidalote", "0"}, {"codigofilial", "NULL"}, {"dinamizacaolote", "NULL"},
                  {"metodolote", "NULL"}, {"loteemuso", "1"}, {"fatorufc", "10"}, {"fatorui", "3"},
                  {"fatorutr", "3"}}));
    // Null dates are the date-time value zero; dilution 1, density 0 and a
    // UTR/UI below 1 are no factor; a UFC product without the UFC is none.
    auto semDatas = lote(100, "SEM DATAS");
    EXPECT_EQ(semDatas["entrada"], "1899-12-30 00:00:00");
    EXPECT_EQ(semDatas["fabricacao"], "1899-12-30");
    // The source supplier is null here. The fallback 3 is written although kDestino has no
    // supplier 3, so the option's number is not looked up in the target.
    EXPECT_EQ(semDatas["codigofornecedor"], "3");
    EXPECT_EQ(semDatas["fatorcorrecaolote"], "NULL");
    EXPECT_EQ(semDatas["densidadelote"], "NULL");
    EXPECT_EQ(semDatas["fatorufc"], "NULL");
    EXPECT_EQ(semDatas["fatorui"], "NULL");
    EXPECT_EQ(semDatas["loteemuso"], "0");
    EXPECT_EQ(semDatas["quantidadelote"], "5");
    // A supplier absent from the target or 0 falls back to "Fornecedor Interno:".
    EXPECT_EQ(lote(100, "FORNECEDOR AUSENTE")["codigofornecedor"], "3");
    // Dilution 0 is no factor either, like the 1 of the lot above; 2.5 was kept.
    EXPECT_EQ(lote(100, "FORNECEDOR AUSENTE")["fatorcorrecaolote"], "NULL");
    // UTR/UI 1 is kept while 0.5 was dropped, which pins the limit at 1 inclusive.
    EXPECT_EQ(lote(100, "FORNECEDOR AUSENTE")["fatorui"], "1");
    EXPECT_EQ(lote(100, "FORNECEDOR ZERO")["codigofornecedor"], "3");
    // Any group's products take lots.
    EXPECT_EQ(lote(400)["codigogrupo"], "3");
    // Only the branch from kDestino is there: without a target branch in the options none is
    // created, and codigofilial stays null.
    EXPECT_EQ(scalar("select count(*) from data.filial"), 1);
}

// The quantity box decides between the rounded stock and 0, not null. The controlled box adds
// exactly the lots of products 101 and 102, which raises the count from 5 to 7.
TEST_F(LotesTest, QuantityAndControlledProductsFollowTheirCheckBoxes) {
    struct Case {
        bool quantidade, controlados;
        const char* quantidadeAlfa;
        long long gravados;
    } cases[] = {
        {true, false, "2,12346", 5},
        {false, false, "0", 5},
        {true, true, "2,12346", 7},
    };
    for (const Case& c : cases) {
        // The trace shows the two flags as digits, for example "10" for quantity on and controlled
        // off.
        SCOPED_TRACE(std::to_string(c.quantidade) + std::to_string(c.controlados));
        openThenAddRows(kLotes, kDestino);
        options.setChecked("cb_Quantidade", c.quantidade);
        options.setChecked("chkControlados", c.controlados);
        MigrarLotes(ctx);
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
        EXPECT_EQ(lote(100, "ALFA-0123456789-ABCD")["quantidadelote"], c.quantidadeAlfa);
        EXPECT_EQ(lotes(), c.gravados);
        // The 5 uncontrolled lots are written in each case, so the rest must be the controlled
        // ones: 5 - 5 = 0 or 7 - 5 = 2.
        EXPECT_EQ(scalar("select count(*) from data.lote where codigoproduto in (101, 102)"), c.gravados - 5);
        // The next case opens its databases anew; lots left over from this one would break the
        // counts and make lote() find more than one row.
        close();
    }
}

// The source branch 0 means no filter, 2 leaves only the lot SEM DATAS, and 9 matches nothing. A
// target branch that already exists, like 6, keeps its name MATRIZ and is not added twice; a new
// one is named after its number.
TEST_F(LotesTest, TargetBranchIsCreatedOnceAndTheSourceBranchFilters) {
    struct Case {
        const char* solenne;
        const char* origem;
        long long gravados;
        const char* filiais;  // the branches afterwards
    } cases[] = {
        {"5", "0", 5, "5:FILIAL - 5,6:MATRIZ"},
        {"6", "0", 5, "6:MATRIZ"},
        {"0", "0", 5, "6:MATRIZ"},
        {"X", "0", 5, "6:MATRIZ"},  // not an integer: no branch
        {"5", "2", 1, "5:FILIAL - 5,6:MATRIZ"},
        {"5", "9", 0, "6:MATRIZ"},  // nothing written, nothing created
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.solenne) + "/" + c.origem);
        openThenAddRows(kLotes, kDestino);
        options.setText("ed_FilialSolenne", c.solenne);
        options.setText("ed_FilialAlternate", c.origem);
        MigrarLotes(ctx);
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
        EXPECT_EQ(lotes(), c.gravados);
        // "X" does not parse and becomes 0, so it shares the check for a null codigofilial with
        // the case "0".
        const long long filial = text::parseInteger(c.solenne).value_or(0);
        EXPECT_EQ(scalar(filial > 0 ? "select count(*) from data.lote where codigofilial = " + std::to_string(filial)
                                    : std::string("select count(*) from data.lote where codigofilial is null")),
                  c.gravados);
        // Ordering inside string_agg makes the text stable, so one comparison covers the number,
        // codes and names of the branches.
        EXPECT_EQ(scalarText("select string_agg(codigofilial || ':' || nomefilial, ',' order by codigofilial) from data.filial"),
                  c.filiais);
        close();
    }
}

// The sequence restarts at the highest lot in the target plus the rows read, not the rows written.
// With lot 40 present that is 40 + 8 = 48; without it the highest is the fifth lot written, so 5 +
// 8 = 13. With no rows read, 1 is added instead: 40 + 1 = 41, or 1 for an empty table.
TEST_F(LotesTest, RestartAboveTheHighestLotPlusTheRowsRead) {
    struct Case {
        const char* origem;
        const char* existentes;
        long long proximo;
    } cases[] = {
        // 8 rows read, 5 written as 1 to 5 under the lot 40 already there.
        {kLotes, "INSERT INTO lote (loteinterno) VALUES (40);", 48},
        {kLotes, "", 13},
        // Nothing read: one above the highest lot, so the next lot is free.
        {"", "INSERT INTO lote (loteinterno) VALUES (40);", 41},
        {"", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proximo);
        openThenAddRows(c.origem, std::string(kDestino) + c.existentes);
        MigrarLotes(ctx);
        ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
        // nextval consumes the number it returns, so it can be asked only once per case.
        EXPECT_EQ(scalar("select nextval('data.proximo_lote')"), c.proximo);
        EXPECT_TRUE(imported());
        close();
    }
}

// Finding no lots is a success, not an error: the block is logged with zeros and the import is
// marked as done.
TEST_F(LotesTest, EmptySourceLogsZeroAndIsMarkedImported) {
    openThenAddRows("", kDestino);
    MigrarLotes(ctx);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lote", "Lotes Encontrados: 0 | Gravados: 0", ""}));
    EXPECT_TRUE(imported());
}

// Each lot is committed as it is written; the batches commit in addition,
// which a transaction opened around the area (and again after each batch)
// shows to a second connection.
TEST_F(LotesTest, BatchCommitsAfterThe1000thAnd1999thRowAndAtTheEnd) {
    openThenAddRows(lotesGerados(2500), kDestino);
    // A second connection sees committed rows only, so its count tells which lots have been
    // committed at that moment.
    TargetConnection observer;
    observer.connect(targetSettings);
    std::map<long long, long long> visible;
    // The callback runs inside the migration, on the points just before and at each expected
    // commit and on the last row. Progress of other titles is ignored, so their counters cannot be
    // mistaken for lots.
    ui.onProgress = [&](const ProgressState& s) {
        if (s.title != "Importar Lote") return;
        const long long n = s.current;
        if (n == 999 || n == 1000 || n == 1998 || n == 1999 || n == 2500)
            visible[n] = observer.query("select count(*) from data.lote").first().at(0).asInt();
        // The batch commit has just ended the surrounding transaction. Without opening a new one,
        // later lots would be committed one by one and the observer would see them before the next
        // batch commit.
        if (n == 1000 || n == 1999) target.exec("begin");
    };
    // Holds back the commit of each single lot, so only the migration's batch commits make rows
    // visible to the observer.
    target.exec("begin");
    MigrarLotes(ctx);
    // The callback refers to the local observer and map, so it is removed before they go out of
    // scope.
    ui.onProgress = nullptr;
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // At row 1000 the commit precedes the progress report, hence 1000 visible. At row 2500 still
    // only 1999 are, because the last commit follows the last report; the next check then finds
    // 2500.
    EXPECT_EQ(visible, (std::map<long long, long long>{{999, 0}, {1000, 1000}, {1998, 1000}, {1999, 1999}, {2500, 1999}}));
    EXPECT_EQ(observer.query("select count(*) from data.lote").first().at(0).asInt(), 2500);
    // Highest lot 2500 plus 2500 rows read.
    EXPECT_EQ(scalar("select nextval('data.proximo_lote')"), 5000);
}

// Three lots in the order of their products: 100, 300, 400.
const char* const kTresLotes =
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 400, 'C', NULL, current_date + 1, 1);"
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 100, 'A', 7, current_date + 1, 1);"
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 300, 'B', NULL, current_date + 1, 1);";

// The rows are inserted as 400, 100, 300 but processed by product. Lot A of product 100 has
// supplier 7 and never needs the option; lot B has none, and only then is "X" converted and
// refused.
TEST_F(LotesTest, SupplierTextThatIsNoIntegerFailsAtTheFirstLotNeedingIt) {
    openThenAddRows(kTresLotes, kDestino);
    options.setText("ed_FornecedorInterno", "X");
    MigrarLotes(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Erro ao importar lote!\r'X' não é um valor inteiro válido");
    // The failure block is titled "Migrar Lotes", while a successful run logs "Migrar Lote". Both
    // texts are compared exactly.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lotes", "Erro ao executar", ""}));
    // The lot before it stays; the sequence is not restarted.
    EXPECT_EQ(scalarText("select string_agg(lotefornecedor, ',') from data.lote"), "A");
    // Lot A took number 1, so the next is 2; a restart after three rows read would have given 4.
    EXPECT_EQ(scalar("select nextval('data.proximo_lote')"), 2);
    EXPECT_FALSE(imported());
}

// The added constraint makes the target refuse lot B, the second in product order, so A is already
// stored and C is never reached.
TEST_F(LotesTest, RefusedLotKeepsTheOnesBefore) {
    openThenAddRows(kTresLotes, std::string(kDestino) + "ALTER TABLE lote ADD CONSTRAINT recusa CHECK (lotefornecedor <> 'B');");
    MigrarLotes(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message comes from the database,
    // so only the constraint's name is looked for in it.
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar lote!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("recusa"), std::string::npos);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lotes", "Erro ao executar", ""}));
    EXPECT_EQ(scalarText("select string_agg(lotefornecedor, ',') from data.lote"), "A");
    EXPECT_FALSE(imported());
}

TEST_F(LotesTest, OtherKindsRefuseSourceBranchZero) {
    const std::function<void(Context&)> especies[] = {MigrarLotesSemiAcabado, MigrarLotesEmbalagem,
                                                      MigrarLotesHomeopatia};
    // The source holds rows for the three kinds, so zero lots written cannot be put down to an
    // empty source.
    openThenAddRows(std::string(kLotesSemiEmbalagem) + kLotesHomeopatia, kDestino);
    for (const auto& migrar : especies) {
        // Cleared for each kind, so that each must give exactly this one message itself.
        ui.messages.clear();
        migrar(ctx);
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Filial origem inválida!"});
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(ui.progressLog.empty());
    EXPECT_EQ(lotes(), 0);
    for (int code : {8, 9, 10}) EXPECT_FALSE(MigrationControl(target, ui).FuncionalidadeImportada(code));
}

// Branch 3 has five valid lots with stock, and they all count as found. Only product 200 is
// written: 201 is controlled, 300 and 301 are packaging and 100 is a raw material. The lot of
// branch 4 is not read.
TEST_F(LotesTest, SemiFinishedLotsWithoutNullTests) {
    openThenAddRows(kLotesSemiEmbalagem, kDestino);
    options.setText("ed_FilialAlternateS", "3");
    options.setText("ed_FilialSolenneS", "8");
    options.setText("ed_FornecedorInternoS", "4");
    options.setChecked("cb_QuantidadeS", true);
    options.setChecked("chkControlados", true);  // not this page's: controlled lots stay out
    MigrarLotesSemiAcabado(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lote", "Lotes Encontrados: 5 | Gravados: 1", ""}));
    EXPECT_TRUE(progressStarted("Importar Lote Semi Acabado", "5"));
    EXPECT_EQ(lotes(), 1);
    auto semi = lote(200);
    EXPECT_EQ(semi["codigogrupo"], "2");
    // Supplier 55 is not in the target, so the page's own supplier option applies.
    EXPECT_EQ(semi["codigofornecedor"], "4");
    EXPECT_EQ(semi["procedencialote"], "");
    // Null dilution and density become 0 here, where MigrarLotes leaves them null.
    EXPECT_EQ(semi["fatorcorrecaolote"], "0");
    EXPECT_EQ(semi["densidadelote"], "0");
    EXPECT_EQ(semi["quantidadelote"], "2,123456");  // not rounded
    EXPECT_EQ(semi["entrada"], "1899-12-30 00:00:00");
    EXPECT_EQ(semi["fabricacao"], "2024-03-01");
    // The branch is written without being created.
    EXPECT_EQ(semi["codigofilial"], "8");
    EXPECT_EQ(scalar("select count(*) from data.filial where codigofilial = 8"), 0);
    // The source row does have UTR/UI 2, UFC 1, method CH, dynamization 6 and 'S', so null shows
    // that this kind does not write these columns.
    for (const char* column : {"dinamizacaolote", "metodolote", "loteemuso", "fatorufc", "fatorui", "fatorutr"})
        EXPECT_EQ(semi[column], "NULL") << column;
    // One lot written as number 1 plus five rows read gives 6.
    EXPECT_EQ(scalar("select nextval('data.proximo_lote')"), 6);
    EXPECT_TRUE(MigrationControl(target, ui).FuncionalidadeImportada(9));
}

// The same five rows are found as for semi-finished lots, but now 300 and 301 are written. The
// controlled 301 goes in without chkControlados being set.
TEST_F(LotesTest, PackagingLotsTakeControlledProducts) {
    openThenAddRows(kLotesSemiEmbalagem, kDestino);
    options.setText("ed_FilialAlternateE", "3");
    MigrarLotesEmbalagem(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lote", "Lotes Encontrados: 5 | Gravados: 2", ""}));
    EXPECT_TRUE(progressStarted("Importar Lote Embalagem", "5"));
    auto frasco = lote(300);
    EXPECT_EQ(frasco["codigogrupo"], "4");
    EXPECT_EQ(frasco["quantidadelote"], "0");  // "Importa Quantidade" unchecked
    EXPECT_EQ(frasco["fatorcorrecaolote"], "3");
    EXPECT_EQ(frasco["codigofilial"], "NULL");
    EXPECT_EQ(lote(301)["codigofornecedor"], "7");
    EXPECT_TRUE(MigrationControl(target, ui).FuncionalidadeImportada(10));
}

// Of the branch 1 rows, the expired one is not read and the two H1 rows count as one, so H1, H2
// and SEMI are found. Product 200 belongs to a type 1 group, which leaves two written. Looking up
// H1 also proves it was not stored twice.
TEST_F(LotesTest, HomeopathyLotsOfTheBranchWithTheirMethodAndPotency) {
    openThenAddRows(kLotesHomeopatia, kDestino);
    options.setText("ed_FilialAlternateH", "1");
    options.setText("ed_FilialSolenneH", "2");
    options.setText("ed_FornecedorInternoH", "4");
    options.setChecked("cb_QuantidadeH", true);
    MigrarLotesHomeopatia(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The doubled row is read once; the semi-finished product is not of a type-0 group.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lote", "Lotes Encontrados: 3 | Gravados: 2", ""}));
    EXPECT_TRUE(progressStarted("Importar Lote Homeopatia", "3"));
    auto h1 = lote(100, "H1");
    EXPECT_EQ(h1["metodolote"], "CH");
    EXPECT_EQ(h1["dinamizacaolote"], "30");
    EXPECT_EQ(h1["loteemuso"], "1");
    EXPECT_EQ(h1["fabricacao"], "2024-04-01");  // the receipt date
    // The quantity box is checked, but the rows of FC038A1 carry no stock, so the quantity is 0.
    EXPECT_EQ(h1["quantidadelote"], "0");
    EXPECT_EQ(h1["procedencialote"], "");
    EXPECT_EQ(h1["densidadelote"], "0");
    EXPECT_EQ(h1["codigofilial"], "2");
    EXPECT_EQ(h1["fatorufc"], "NULL");
    // No supplier text: the page's supplier, not the one without a CNPJ.
    EXPECT_EQ(h1["codigofornecedor"], "4");
    auto h2 = lote(100, "H2");
    // Status B leaves loteemuso null, not 0; status L gave 1 for H1.
    EXPECT_EQ(h2["loteemuso"], "NULL");
    EXPECT_EQ(h2["entrada"], "1899-12-30 00:00:00");
    // As with semi-finished lots, branch 2 is written to the lot without being created.
    EXPECT_EQ(scalar("select count(*) from data.filial where codigofilial = 2"), 0);
    EXPECT_TRUE(MigrationControl(target, ui).FuncionalidadeImportada(8));
}

TEST_F(LotesTest, HomeopathyLotsFailWhenTheSourceLacksTheirTable) {
    openThenAddRows("DROP TABLE FC038A1;", kDestino);
    // A source branch is needed to get past the branch check and reach the missing table.
    options.setText("ed_FilialAlternateH", "1");
    MigrarLotesHomeopatia(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar lote!\r", 0), 0u) << ui.messages[0];
    // Compared in upper case, so the test does not depend on how the message spells the table
    // name.
    EXPECT_NE(text::upper(ui.messages[0]).find("FC038A1"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Lote Homeopatia", "Erro ao executar", ""}));
    EXPECT_FALSE(MigrationControl(target, ui).FuncionalidadeImportada(8));
}

// The boxes are checked in the reverse of the expected order, so the run order cannot come from
// the order of setting them. Homeopathy has no rows in branch 3 but must still report its progress
// title.
TEST_F(LotesTest, RunTakesTheKindsInTheOrderLotsSemiFinishedPackagingHomeopathy) {
    openThenAddRows(std::string(kLotes) + kLotesSemiEmbalagem + kLotesHomeopatia, kDestino);
    for (const char* box : {"cb_LoteHomeopatia", "cb_LoteEmbalagem", "cb_LoteSemiAcabado", "cb_Lote"})
        options.setChecked(box, true);
    for (const char* branch : {"ed_FilialAlternateH", "ed_FilialAlternateS", "ed_FilialAlternateE"})
        options.setText(branch, "3");
    ui.answers = {false};  // do not open the log
    Engine(target, source, ui, log).IniciarMigracao(options);
    std::vector<std::string> titles;
    // Each kind reports progress many times. Repeats of the same title in a row are folded into
    // one, so a kind that ran again later would still show up twice.
    for (const ProgressState& s : ui.progressLog)
        if (s.title.rfind("Importar Lote", 0) == 0 && (titles.empty() || titles.back() != s.title))
            titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Importar Lote", "Importar Lote Semi Acabado", "Importar Lote Embalagem",
                                                "Importar Lote Homeopatia"}));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Processo concluído"});
}

// Repeats the main counts with the source opened through a server connection instead of a local
// file. An empty host means no server is configured, and the test is skipped, not failed.
TEST_F(LotesTest, SourceReachedThroughTheServer) {
    ConnectionSettings remote = test::overServer(test::freshSourceDatabase(kLotes));
    if (remote.host.empty()) GTEST_SKIP() << "no Firebird server for the tests";
    openThenAddRows(remote, kDestino);
    MigrarLotes(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_TRUE(logHas("Lotes Encontrados: 8 | Gravados: 5"));
    EXPECT_EQ(lote(100, "ALFA-0123456789-ABCD")["fatorufc"], "10");
}

// The UFC factor is the source's exact product; only a product the exact
// multiply cannot hold (many billions) comes in floating point, where the
// source would otherwise refuse the whole statement.
TEST_F(LotesTest, UfcFactorIsTheExactProductOfItsTwoColumns) {
    // The factors are texts so that they reach the SQL literally, without being rounded through a
    // C++ double first.
    struct Caso {
        const char* lote;
        const char* ufc;
        const char* unidade;
        const char* esperado;  // as the target shows the stored number
    };
    // In floating point 0.1 * 3 gives 0.30000000000000004 and 1.1 * 1.1 gives 1.2100000000000002,
    // so the first rows fail if the multiplication is not exact. A product that is negative, zero
    // or null gives no factor.
    const std::vector<Caso> casos{
        {"A", "0.1", "3", "0.3"},
        {"B", "0.7", "0.1", "0.07"},
        {"C", "1.1", "1.1", "1.21"},
        {"D", "2.5", "0.0004", "0.001"},
        {"E", "12345.6789", "2", "24691.3578"},
        {"F", "30000000000.5", "2.5", "75000000001.25"},   // still held exactly
        {"G", "5000000000", "1000", "5000000000000"},      // floating point
        {"H", "99999999999999.9999", "99999999999999.9999", "1e+28"},
        {"I", "-1", "2", "NULL"},
        {"J", "0", "3", "NULL"},
        {"K", "NULL", "3", "NULL"},
    };
    std::string origem;
    // The case letter becomes the lot name, by which the result is found again. The factors are
    // put in unquoted, so the text NULL becomes a real SQL null.
    for (const Caso& c : casos)
        origem += std::string("INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, '") + c.lote +
                  "', 7, NULL, NULL, current_date + 1, NULL, NULL, 1, NULL, " + c.ufc + ", " + c.unidade +
                  ", NULL, NULL, NULL);";
    openThenAddRows(origem, kDestino);
    MigrarLotes(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The cast to text is done by the database, so digits are compared as stored, with a decimal
    // point and not the comma that asText gives.
    for (const Caso& c : casos)
        EXPECT_EQ(scalarText(std::string("select coalesce(fatorufc::text, 'NULL') from data.lote where lotefornecedor = '") +
                             c.lote + "'"),
                  c.esperado)
            << c.lote;
}
