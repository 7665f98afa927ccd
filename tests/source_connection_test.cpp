/*
 * Exercises SourceConnection against real Firebird databases: values and named parameters sent and
 * read back, refused statements, scripts, reopening, snapshots with their cursors, and a stop
 * during a long wait. The database tests create their own file through the harness, often with a
 * second connection to show what has been committed. Those that need a server ask overServer for
 * its settings and skip when the host comes back empty. The snapshot tests share the table made by
 * numbered() and the count in rowsAbove(). The last test uses interrupt state outside its own
 * objects, so it clears that state before and after.
 */
#include "harness/OwnServers.h"
#include "harness/TestServers.h"

#include "data/DbError.h"
#include "data/Interrupt.h"
#include "data/ServerWait.h"
#include "data/SourceConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace rd {
// Readable failures: type and text of a value.
void PrintTo(const Value& v, std::ostream* os) {
    *os << "Value(type " << static_cast<int>(v.type()) << ", \"" << v.asText() << "\")";
}
}  // namespace rd

namespace {

using rd::Date;
using rd::DateTime;
using rd::DbError;
using rd::Params;
using rd::SourceConnection;
using rd::Value;

// ID is the one column that refuses nulls, so a row can fill a single other column and leave the
// rest null. Firebird keeps the three NUMERIC columns as scaled integers, the short one in a
// smaller type than the other two, so reading them takes a scale as well as a type.
const char* kTiposDdl = R"(
CREATE TABLE TIPOS (
  ID INTEGER NOT NULL PRIMARY KEY,
  C_SMALL SMALLINT,
  C_BIG BIGINT,
  C_NUM NUMERIC(15,2),
  C_NUM4 NUMERIC(18,4),
  C_NUM_CURTO NUMERIC(4,1),
  C_DOUBLE DOUBLE PRECISION,
  C_FLOAT FLOAT,
  C_CHAR CHAR(5),
  C_VARCHAR VARCHAR(20),
  C_DATE DATE,
  C_TS TIMESTAMP,
  C_TIME TIME,
  C_MEMO BLOB SUB_TYPE TEXT,
  C_BOOL BOOLEAN
);
)";

// Each parameter bears the name of its column, which lets the test pick the one to fill by
// comparing names. A column added to the table has to be added here and in the test's own list of
// names too.
const char* kInsertTipos =
    "INSERT INTO TIPOS (ID, C_SMALL, C_BIG, C_NUM, C_NUM4, C_NUM_CURTO, C_DOUBLE, C_FLOAT, C_CHAR, "
    "C_VARCHAR, C_DATE, C_TS, C_TIME, C_MEMO, C_BOOL) VALUES (:ID, :C_SMALL, :C_BIG, :C_NUM, :C_NUM4, "
    ":C_NUM_CURTO, :C_DOUBLE, :C_FLOAT, :C_CHAR, :C_VARCHAR, :C_DATE, :C_TS, :C_TIME, :C_MEMO, :C_BOOL)";

// Every column read back as the value bound for it, with the typed value
// that reading must give.
struct Column {
    // A column may appear in more than one entry; C_NUM4 and C_DATE do, once with a typed value
    // and once with a text.
    const char* name;
    Value bound;
    // Differs from bound where the server changes the value: "ab" comes back from a CHAR(5) padded
    // to five characters, and the text "7.25" as a number.
    Value expected;
};

// Writes one row per entry, with that entry's column filled and the others null, so one pass
// covers both the value and the null of the columns. A value that lands in the wrong column shows
// up as an unexpected non-null.
TEST(SourceConnection, EveryColumnTypeAndNullRoundTrip) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(kTiposDdl);
    const DateTime stamp{{2024, 2, 29}, 13, 45, 7, 123};
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a BIGINT passing through
    // floating point would come back changed. 2.5 is exact in single precision and can therefore
    // be compared for equality in the FLOAT column.
    const std::vector<Column> columns = {
        {"C_SMALL", Value(-123), Value(-123)},
        {"C_BIG", Value(9007199254740993LL), Value(9007199254740993LL)},
        {"C_NUM", Value(1234.56), Value(1234.56)},
        {"C_NUM4", Value(-0.0001), Value(-0.0001)},
        {"C_NUM_CURTO", Value(12.5), Value(12.5)},
        {"C_DOUBLE", Value(1.0 / 3.0), Value(1.0 / 3.0)},
        {"C_FLOAT", Value(2.5), Value(2.5)},
        {"C_CHAR", Value("ab"), Value("ab   ")},
        {"C_VARCHAR", Value("texto 'com' aspas"), Value("texto 'com' aspas")},
        {"C_DATE", Value(Date{1999, 12, 31}), Value(Date{1999, 12, 31})},
        {"C_TS", Value(stamp), Value(stamp)},
        {"C_TIME", Value(DateTime{{}, 23, 59, 58, 0}), Value(DateTime{{}, 23, 59, 58, 0})},
        {"C_MEMO", Value("linha 1\r\nlinha 2"), Value("linha 1\r\nlinha 2")},
        {"C_BOOL", Value(true), Value(true)},
        // Texts sent for numeric and date columns are converted by the server.
        {"C_NUM4", Value("7.25"), Value(7.25)},
        {"C_DATE", Value("2001-02-03"), Value(Date{2001, 2, 3})},
    };

    SourceConnection writer;
    writer.connect(db);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // IDs start at 1 while the list starts at 0, so entry i is stored as row i + 1. The read
        // orders by ID to pair them up again.
        Params p{{"ID", Value(static_cast<int>(i) + 1)}};
        for (const char* name : {"C_SMALL", "C_BIG", "C_NUM", "C_NUM4", "C_NUM_CURTO", "C_DOUBLE", "C_FLOAT", "C_CHAR",
                                 "C_VARCHAR", "C_DATE", "C_TS", "C_TIME", "C_MEMO", "C_BOOL"})
            p.set(name, std::string(name) == columns[i].name ? columns[i].bound : Value());
        writer.executeImmediate(kInsertTipos, p);
    }

    // Committed at once: another connection sees the rows while the writer is still open.
    SourceConnection reader;
    reader.connect(db);
    rd::ResultSet rs = reader.query("SELECT * FROM TIPOS ORDER BY ID");
    // Fatal on a mismatch, because the loop below indexes the rows by the size of the list.
    ASSERT_EQ(rs.rowCount(), columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(std::string(columns[i].name) + " row " + std::to_string(i + 1));
        rd::Row row = rs.row(i);
        EXPECT_EQ(row["ID"], Value(static_cast<int>(i) + 1));
        for (const std::string& column : rs.columns()) {
            // Already checked above. It is filled in each row, so the null check would fail on it.
            if (column == "ID") continue;
            if (column == columns[i].name)
                EXPECT_EQ(row[column], columns[i].expected) << column;
            else
                EXPECT_TRUE(row[column].isNull()) << column;
        }
    }
}

TEST(SourceConnection, ColumnNamesAreTheAliasesInUpperCase) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (1, 'Um')");
    SourceConnection c;
    c.connect(db);
    // Firebird folds unquoted names to upper case and keeps quoted ones as written, so codigo
    // becomes CODIGO while "Misto" keeps its case.
    rd::ResultSet rs = c.query("SELECT g.CD_GRUPO AS codigo, g.DS_GRUPO, 'x' AS \"Misto\" FROM T_GRUPO g");
    EXPECT_EQ(rs.columns(), (std::vector<std::string>{"CODIGO", "DS_GRUPO", "Misto"}));
}

TEST(SourceConnection, SelectRepeatedAfterASchemaChangeSeesTheNewColumns) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (1, 'Um')");
    SourceConnection c;
    c.connect(db);
    // The same text runs before and after the change. A statement kept prepared from the first run
    // would still describe two columns, so the second must notice that the table has a third.
    const char* sql = "SELECT * FROM T_GRUPO WHERE CD_GRUPO = :C";
    EXPECT_EQ(c.query(sql, Params{{"C", Value(1)}}).columns().size(), 2u);
    c.executeImmediate("ALTER TABLE T_GRUPO ADD NOVA INTEGER DEFAULT 4 NOT NULL");
    rd::ResultSet rs = c.query(sql, Params{{"C", Value(1)}});
    EXPECT_EQ(rs.columns(), (std::vector<std::string>{"CD_GRUPO", "DS_GRUPO", "NOVA"}));
    // The row was there before the column. It reads 4 because the column was added NOT NULL with
    // that default.
    EXPECT_EQ(rs.first()["NOVA"], Value(4));
}

TEST(SourceConnection, NamedParameterBoundAtEveryOccurrence) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(
        "INSERT INTO T_GRUPO VALUES (1, 'Um');"
        "INSERT INTO T_GRUPO VALUES (2, 'Dois');"
        "INSERT INTO T_GRUPO VALUES (3, ':COD');");
    SourceConnection c;
    c.connect(db);
    // The last condition holds :COD inside quotes, where it is plain text and must not be bound.
    // Row 3 stores exactly that text, so it matches whatever values are given.
    const char* sql =
        "SELECT CD_GRUPO, DS_GRUPO FROM T_GRUPO WHERE CD_GRUPO = :COD OR CD_GRUPO = :COD + :PASSO "
        "OR DS_GRUPO = ':COD' ORDER BY CD_GRUPO";

    // The names are given in lower case and in the opposite order, so matching has to ignore case
    // and go by name. With both values 1 the conditions select 1 and 1 + 1 = 2, plus row 3 through
    // its text.
    rd::ResultSet named = c.query(sql, Params{{"passo", Value(1)}, {"cod", Value(1)}});
    ASSERT_EQ(named.rowCount(), 3u);
    EXPECT_EQ(named.row(0)["CD_GRUPO"], Value(1));
    EXPECT_EQ(named.row(1)["CD_GRUPO"], Value(2));
    EXPECT_EQ(named.row(2)["DS_GRUPO"], Value(":COD"));

    // Positional values follow the first appearance of each name.
    rd::ResultSet positional = c.query(sql, Params::positional({Value(2), Value(-1)}));
    // COD is 2 and PASSO is -1, which selects 2 and 2 - 1 = 1, plus row 3. Assigned the other way
    // round they would ask for -1 and 1, and the result would have two rows.
    ASSERT_EQ(positional.rowCount(), 3u);
    EXPECT_EQ(positional.row(0)["CD_GRUPO"], Value(1));
    EXPECT_EQ(positional.row(1)["CD_GRUPO"], Value(2));

    // Comparing with a null is never true in SQL, and neither is a sum that contains one, so the
    // quoted text in row 3 is the single match.
    EXPECT_TRUE(c.query(sql, Params{{"COD", Value()}, {"PASSO", Value(1)}}).rowCount() == 1);
}

TEST(SourceConnection, AccentedTextsTravelAsWindows1252) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (1, 'Ação Çé')");
    SourceConnection c;
    c.connect(db);
    // The euro sign tells Windows-1252 from Latin-1, which has no code for it. This text goes in
    // as a parameter and the first one went in as part of a statement, so both ways are covered.
    c.executeImmediate("INSERT INTO T_GRUPO VALUES (:C, :D)", Params{{"C", Value(2)}, {"D", Value("Pão € ü")}});

    // OCTET_LENGTH counts stored bytes. Both texts have 7 characters and would take 11 bytes in
    // UTF-8, so 7 shows that they were converted on the way.
    rd::ResultSet rs = c.query("SELECT CD_GRUPO, DS_GRUPO, OCTET_LENGTH(DS_GRUPO) AS BYTES FROM T_GRUPO ORDER BY 1");
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.row(0)["DS_GRUPO"], Value("Ação Çé"));
    EXPECT_EQ(rs.row(1)["DS_GRUPO"], Value("Pão € ü"));
    // One byte per character: stored in the database's own code page.
    EXPECT_EQ(rs.row(0)["BYTES"], Value(7));
    EXPECT_EQ(rs.row(1)["BYTES"], Value(7));

    // Accents in the statement text and in a parameter compare alike.
    EXPECT_EQ(c.query("SELECT CD_GRUPO FROM T_GRUPO WHERE DS_GRUPO = 'Pão € ü'").rowCount(), 1u);
    // UPPER runs at the server, so it finds the row only if the stored bytes are known there as
    // accented letters: ação must become AÇÃO.
    rd::ResultSet found = c.query("SELECT CD_GRUPO FROM T_GRUPO WHERE UPPER(DS_GRUPO) = :D", Params{{"D", Value("AÇÃO ÇÉ")}});
    ASSERT_EQ(found.rowCount(), 1u);
    EXPECT_EQ(found.first()["CD_GRUPO"], Value(1));
}

TEST(SourceConnection, RefusedStatementsRaiseTheServerMessage) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (1, 'Um')");
    SourceConnection c;
    c.connect(db);
    struct Case {
        const char* sql;
        const char* inMessage;
    };
    // Covers an unknown column, an unknown table, a name with a schema, bracketed names the parser
    // rejects, and a text that cannot be converted. The name in the third message is in upper case
    // because Firebird folds it.
    const Case cases[] = {
        {"SELECT NAO_EXISTE FROM T_GRUPO", "NAO_EXISTE"},
        {"SELECT * FROM T_TABELA_AUSENTE", "T_TABELA_AUSENTE"},
        {"select cod_conv, nome from public.cadconve", "CADCONVE"},
        {"SELECT [CD_GRUPO] FROM [base].[dbo].[T_GRUPO]", "Token unknown"},
        {"SELECT CAST('abc' AS INTEGER) FROM RDB$DATABASE", "conversion error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        try {
            // Reaching the next line means that the statement was accepted. ADD_FAILURE does not
            // throw, so the remaining cases still run.
            c.query(k.sql);
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(k.inMessage), std::string::npos) << e.what();
            // An SQLSTATE has five characters, so this fails if the error was raised without one.
            EXPECT_EQ(e.sqlState().size(), 5u) << e.what();
        }
    }
    // Each failure released its statement and transaction: the connection goes on.
    EXPECT_EQ(c.query("SELECT DS_GRUPO FROM T_GRUPO").first()["DS_GRUPO"], Value("Um"));
    // The select runs read-only.
    EXPECT_THROW(c.query("DELETE FROM T_GRUPO"), DbError);
    // The row is still there, so the refused DELETE changed nothing.
    EXPECT_EQ(c.query("SELECT * FROM T_GRUPO").rowCount(), 1u);
}

// Scripts with PSQL bodies, whose ":name" are variables; a packaged
// selectable procedure reads like a table.
TEST(SourceConnection, PsqlBodiesAndPackagedSelectableProcedure) {
    // SET TERM is a directive for whoever splits the script, not SQL for the server. With ^ as the
    // terminator the semicolons inside the bodies no longer end a statement. The package is
    // created as quoted "PUBLIC", which is what an unquoted public folds to, so the select below
    // finds it.
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(R"(
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 3) DO BEGIN
    INSERT INTO T_GRUPO VALUES (:i, 'G' || :i);
    i = i + 1;
  END
END^
CREATE PACKAGE "PUBLIC" AS
BEGIN
  PROCEDURE CADCONVE RETURNS (COD_CONV INTEGER, NOME VARCHAR(40));
END^
CREATE PACKAGE BODY "PUBLIC" AS
BEGIN
  PROCEDURE CADCONVE RETURNS (COD_CONV INTEGER, NOME VARCHAR(40)) AS
  BEGIN
    COD_CONV = 7; NOME = 'Convênio; sete'; SUSPEND; /* ';' inside literals and comments */
    COD_CONV = 8; NOME = NULL; SUSPEND;
  END
END^
SET TERM ; ^
-- a trailing comment
)");
    SourceConnection c;
    c.connect(db);
    rd::ResultSet rs = c.query("select cod_conv, nome from public.cadconve order by cod_conv");
    EXPECT_EQ(rs.columns(), (std::vector<std::string>{"COD_CONV", "NOME"}));
    ASSERT_EQ(rs.rowCount(), 2u);
    // The semicolon lies inside a literal, so the text arrives whole only if the script was not
    // split there.
    EXPECT_EQ(rs.row(0)["NOME"], Value("Convênio; sete"));
    EXPECT_TRUE(rs.row(1)["NOME"].isNull());
    rd::ResultSet grupos = c.query("SELECT DS_GRUPO FROM T_GRUPO ORDER BY CD_GRUPO");
    ASSERT_EQ(grupos.rowCount(), 3u);
    // The third row comes from the block's own variable: had :i been taken for a parameter to
    // bind, the block could not have built G3.
    EXPECT_EQ(grupos.row(2)["DS_GRUPO"], Value("G3"));
}

TEST(SourceConnection, MissingFileAndClosedConnectionFail) {
    std::string missing = rd::test::tempDir("missing") + "/nao_existe.fdb";
    SourceConnection c;
    rd::ConnectionSettings s;
    // This host name selects the embedded engine, so the failure comes from the missing file and
    // not from an unreachable server.
    s.host = "Embedded";
    s.database = missing;
    s.user = "SYSDBA";
    try {
        c.connect(s);
        ADD_FAILURE() << "connected to a missing file";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("nao_existe.fdb"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.connected());
    // A statement tries the settings the connection holds again, and fails with the driver's message.
    try {
        // The failed connect left its settings in the object, so the query tries to open the same
        // file again and reports the same path.
        c.query("SELECT 1 FROM RDB$DATABASE");
        ADD_FAILURE() << "queried a missing file";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("nao_existe.fdb"), std::string::npos) << e.what();
    }
    EXPECT_THROW(SourceConnection().query("SELECT 1 FROM RDB$DATABASE"), DbError);  // never given settings

    // A file missing at start and there later: the next statement opens it.
    rd::ConnectionSettings later = s;
    later.database = rd::test::tempDir("later") + "/depois.fdb";
    SourceConnection late;
    EXPECT_THROW(late.connect(later), DbError);
    {
        // The inner scope ends maker before late opens the file it has just created.
        SourceConnection maker;
        maker.createDatabase(later);
    }
    // No connect is called here: late still holds the settings from its failed attempt, and the
    // query opens the connection by itself.
    EXPECT_EQ(late.query("SELECT 1 AS UM FROM RDB$DATABASE").first()["UM"].asInt(), 1);
    EXPECT_TRUE(late.connected());

    // A failed re-connect leaves the earlier connection closed, not half open.
    rd::ConnectionSettings db = rd::test::freshSourceDatabase();
    c.connect(db);
    // Connecting again while already connected is allowed and leaves the object connected.
    c.connect(db);
    EXPECT_TRUE(c.connected());
    // s still names the missing file, as the path was changed in the copy called later. The
    // working connection to db is given up even though the new one fails.
    EXPECT_THROW(c.connect(s), DbError);
    EXPECT_FALSE(c.connected());
    c.connect(db);
    c.disconnect();
    EXPECT_FALSE(c.connected());
    // disconnect() keeps the settings, so a later query attaches again. Code that must stay
    // detached cannot rely on disconnect() alone.
    EXPECT_EQ(c.query("SELECT 1 AS UM FROM RDB$DATABASE").first()["UM"].asInt(), 1);
    EXPECT_TRUE(c.connected());
}

TEST(SourceConnection, EmbeddedHostNames) {
    // The comparison ignores case but takes the whole name, and an empty host also counts as
    // embedded. In the second list a leading blank or an extra digit makes it a server name.
    for (const char* host : {"", "embedded", "EMBEDDED", "Embedded"}) EXPECT_TRUE(SourceConnection::isEmbeddedHost(host)) << host;
    for (const char* host : {"localhost", "127.0.0.1", "embedded2", " embedded"})
        EXPECT_FALSE(SourceConnection::isEmbeddedHost(host)) << host;
}

TEST(SourceConnection, OverTheLoopbackServer) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (5, 'Manipulação')");
    // Gives settings for the same database file reached through a server. An empty host means that
    // none is available here.
    rd::ConnectionSettings server = rd::test::overServer(db);
    if (server.host.empty()) GTEST_SKIP() << "no Firebird server (REDODERIVI_TEST_FBHOST unset)";

    SourceConnection c;
    c.connect(server);
    rd::ResultSet rs = c.query("SELECT CD_GRUPO, DS_GRUPO FROM T_GRUPO WHERE CD_GRUPO = :C", Params{{"C", Value(5)}});
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.first()["DS_GRUPO"], Value("Manipulação"));
    c.disconnect();

    // A database made through the server: dialect 3, WIN1252.
    rd::ConnectionSettings made = server;
    made.database = rd::test::tempDir("server-made") + "/novo.fdb";
    SourceConnection creator;
    creator.createDatabase(made);
    // The character set name is a blank-padded CHAR, hence the TRIM. RDB$DATABASE has a single
    // row, which makes it fit for reading one set of values.
    rd::ResultSet info = creator.query(
        "SELECT TRIM(RDB$CHARACTER_SET_NAME) AS CS, (SELECT MON$SQL_DIALECT FROM MON$DATABASE) AS DIALECT "
        "FROM RDB$DATABASE");
    EXPECT_EQ(info.first()["CS"], Value("WIN1252"));
    EXPECT_EQ(info.first()["DIALECT"], Value(3));

    // This needs the server, since embedded access does not check the password.
    rd::ConnectionSettings wrong = server;
    wrong.password = "senha errada";
    EXPECT_THROW(c.connect(wrong), DbError);
    EXPECT_FALSE(c.connected());
}

// A table of `rows` numbered rows, committed.
void numbered(SourceConnection& c, int rows) {
    // The table is created and committed in a statement of its own, because the block that follows
    // is compiled against it.
    c.executeImmediate("CREATE TABLE NUMEROS (ID INTEGER NOT NULL PRIMARY KEY, TEXTO VARCHAR(60))");
    // The loop runs at the server, so even 20000 rows cost one call. IDs go from 1 to rows without
    // gaps, which the counts in the tests rely on.
    c.executeImmediate("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(rows) +
                       ") DO BEGIN INSERT INTO NUMEROS VALUES (:i, 'linha ' || :i); i = i + 1; END END");
}

// Sends the same text on each call with another value, so repeated calls go through one statement
// text, and its prepared form can be used again.
long long rowsAbove(SourceConnection& c, int above) {
    return c.query("SELECT COUNT(*) AS N FROM NUMEROS WHERE ID > :ACIMA", Params{{"ACIMA", Value(above)}})
        .first()["N"]
        .asInt();
}

// Inside a snapshot the queries, the cursors and their counts see the source
// as the first of them did, whatever another workstation commits; nested
// pairs join the outer one, and its end closes the cursors that read in it.
TEST(SourceConnection, ReadsInsideASnapshotSeeOneMoment) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase();
    SourceConnection shop;
    shop.connect(db);
    numbered(shop, 3);
    SourceConnection c;
    c.connect(db);
    // Opened before the snapshot begins, so it does not belong to it and must still work after the
    // snapshot has ended.
    rd::SourceCursor outside = c.open("SELECT ID FROM NUMEROS ORDER BY ID");
    // Declared outside the block and filled within it, so the cursor object outlives the snapshot
    // it reads in and can be tried afterwards.
    std::optional<rd::SourceCursor> inside;
    {
        const SourceConnection::Snapshot area(c);
        // This first read fixes the moment the snapshot shows, so it has to come before shop
        // commits row 4.
        EXPECT_EQ(rowsAbove(c, 0), 3);
        shop.executeImmediate("INSERT INTO NUMEROS VALUES (4, 'nova')");
        inside.emplace(c.open("SELECT ID FROM NUMEROS ORDER BY ID"));
        // Row 4 was committed before this cursor was opened, yet the count stays at 3, like the
        // queries.
        EXPECT_EQ(inside->count(), 3);
        {
            const SourceConnection::Snapshot body(c);
            EXPECT_EQ(rowsAbove(c, 0), 3);
            EXPECT_EQ(c.query("SELECT COUNT(*) AS N FROM NUMEROS").first()["N"].asInt(), 3);
        }
        // The inner object is gone by now. Had its end closed the shared snapshot, this would be
        // false and the counts below would include new rows.
        EXPECT_TRUE(c.inSnapshot());
        EXPECT_EQ(inside->fetch(10).rowCount(), 3u);
        shop.executeImmediate("INSERT INTO NUMEROS VALUES (5, 'outra')");
        rd::SourceCursor later = c.open("SELECT ID FROM NUMEROS WHERE ID > :ACIMA", Params{{"ACIMA", Value(0)}});
        EXPECT_EQ(later.count(), 3);
        EXPECT_EQ(later.fetch(10).rowCount(), 3u);
    }
    EXPECT_FALSE(c.inSnapshot());
    try {
        inside->fetch(10);
        ADD_FAILURE() << "a cursor of an ended snapshot still read";
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()), "O cursor da origem foi fechado com a conexão");
    }
    // Outside the snapshot the rows committed meanwhile are seen: the first 3 plus rows 4 and 5.
    EXPECT_EQ(rowsAbove(c, 0), 5);
    // A cursor opened outside reads its own snapshot, untouched by the area's end.
    EXPECT_EQ(outside.count(), 3);
    EXPECT_EQ(outside.fetch(10).rowCount(), 3u);
    // A snapshot begun again is a new one.
    const SourceConnection::Snapshot again(c);
    EXPECT_EQ(rowsAbove(c, 0), 5);
}

// The source server is reached through a route of the test's own, cut as the
// network breaks: the reads fail, and once it is back the next read opens a
// new attachment, where the cached prepared select works again, the area's
// snapshot starts afresh (it sees what was committed meanwhile) and a cursor
// of the lost attachment says it is closed.
TEST(SourceConnection, ReopenedAfterALostConnectionWithANewSnapshot) {
    rd::ConnectionSettings direct = rd::test::overServer(rd::test::freshSourceDatabase());
    if (direct.host.empty()) GTEST_SKIP() << "no Firebird server to reach through a route";
    SourceConnection shop;
    shop.connect(direct);
    numbered(shop, 20000);
    // c goes through this route while shop is attached directly, so a cut breaks c alone and
    // leaves shop's rows in place. A port of 0 in the settings stands for Firebird's default,
    // 3050.
    rd::test::CuttableRoute route(direct.host, direct.port ? direct.port : 3050);
    rd::ConnectionSettings viaRoute = direct;
    viaRoute.host = "127.0.0.1";
    viaRoute.port = route.port();
    SourceConnection c;
    c.connect(viaRoute);

    // Lives until the end of the test, across the cut, so the reads after the reopening still
    // happen inside a snapshot.
    const SourceConnection::Snapshot area(c);
    EXPECT_EQ(rowsAbove(c, 0), 20000);
    rd::SourceCursor cursor = c.open("SELECT ID, TEXTO FROM NUMEROS ORDER BY ID");
    // Reads a small part on purpose, so that most of the 20000 rows are still to be fetched when
    // the route is cut.
    EXPECT_EQ(cursor.fetch(10).rowCount(), 10u);
    shop.executeImmediate("INSERT INTO NUMEROS VALUES (20001, 'nova')");
    // Row 20001 is committed but hidden by the snapshot. After the reopening the same call must
    // return one more.
    EXPECT_EQ(rowsAbove(c, 0), 20000);

    route.cut();
    bool failed = false;
    // Rows already received may still be handed out after the cut, so the first fetches can
    // succeed. 100 blocks of 500 cover 50000 rows, more than the table has, so the loop ends with
    // an error or at an empty block.
    for (int block = 0; block < 100 && !failed; ++block) {
        try {
            if (cursor.fetch(500).empty()) break;
        } catch (const DbError&) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed) << "the cursor walked to its end without the server";
    EXPECT_THROW(rowsAbove(c, 0), DbError);

    route.restore();
    EXPECT_EQ(rowsAbove(c, 0), 20001);
    // The same statement with another value: row 20001 is the one above 20000, so the parameter is
    // bound anew in the new attachment.
    EXPECT_EQ(rowsAbove(c, 20000), 1);
    try {
        cursor.fetch(10);
        ADD_FAILURE() << "a cursor of the lost attachment still read";
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()), "O cursor da origem foi fechado com a conexão");
    }
    rd::SourceCursor again = c.open("SELECT ID FROM NUMEROS ORDER BY ID");
    // A cursor opened after the reopening counts the new row as well, in agreement with the
    // queries of the renewed snapshot.
    EXPECT_EQ(again.count(), 20001);
}

}  // namespace

// A source statement that keeps the server busy (its answer would take
// hours): the wait is seen as one on the source, and a stop cancels it at
// the server within two seconds; the attachment serves on afterwards.
TEST(SourceConnection, AStopCancelsAStatementWaitingOnTheServer) {
    rd::ConnectionSettings server = rd::test::overServer(rd::test::freshSourceDatabase());
    if (server.host.empty()) GTEST_SKIP() << "no Firebird server (REDODERIVI_TEST_FBHOST unset)";
    SourceConnection c;
    c.connect(server);
    // Drops a stop left over from before, which could otherwise end the query before it has begun
    // to wait.
    rd::interrupt::clear();
    std::optional<std::string> failure;
    // The query blocks its thread, so it runs on one of its own while this one watches the wait
    // and asks for the stop. failure is written there and read here after the join, so it needs no
    // lock.
    std::thread run([&] {
        rd::interrupt::RunScope running;
        try {
            c.query("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D");
        } catch (const DbError& e) {
            failure = e.what();
        }
    });
    // Bounds the polling, so a statement that never shows up as waiting leads to a failed
    // assertion instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<rd::ServerWait::Espera> espera;
    while (std::chrono::steady_clock::now() < deadline) {
        espera = rd::ServerWait::atual();
        // Only a wait older than 1.5 seconds ends the loop, so the brief round trips before the
        // long statement are not taken for it.
        if (espera && std::chrono::steady_clock::now() - espera->desde > std::chrono::milliseconds(1500)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto asked = std::chrono::steady_clock::now();
    rd::interrupt::request(SIGTERM);
    // Comes before the assertions below: an ASSERT that returned with the thread still joinable
    // would end the whole program.
    run.join();
    // Measured after the join, so it covers the time until the query had really returned in its
    // thread, not just the request.
    const auto took = std::chrono::steady_clock::now() - asked;
    // Withdraws the stop, so that it does not reach the query at the end of this test or the tests
    // that follow.
    rd::interrupt::clear();
    ASSERT_TRUE(espera.has_value()) << "the statement did not wait";
    EXPECT_EQ(espera->servidor, rd::Servidor::Origem);
    EXPECT_LT(took, std::chrono::seconds(2));
    ASSERT_TRUE(failure.has_value());
    // The cancelled statement must also have taken back its entry, or it would still be shown as
    // waiting.
    EXPECT_FALSE(rd::ServerWait::atual().has_value());
    EXPECT_EQ(c.query("SELECT COUNT(*) FROM RDB$DATABASE").first().at(0).asInt(), 1);
}
