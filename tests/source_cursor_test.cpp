#include "harness/TestServers.h"

#include "data/DbError.h"
#include "data/SourceConnection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using rd::DbError;
using rd::Params;
using rd::ResultSet;
using rd::SourceConnection;
using rd::SourceCursor;
using rd::Value;

// Resident memory of this process in kB.
long residentKb() {
    // Gives -1 when the status file can't be opened or has no VmRSS line, so a caller has to check
    // for a positive value before comparing two readings.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// A table of `rows` numbered rows with a text of sixty characters each.
std::string generatedRows(int rows) {
    // IDs run from 1 without gaps, GRUPO is the ID modulo 7, and MEMO is null except at multiples
    // of 50, where row 150 holds 'memo 150'. NOME has 5 + 10 + 1 + 44 = 60 characters, and its
    // zero-padded number makes text order agree with ID order. SET TERM changes the terminator to
    // ^ because the semicolons inside the block would otherwise cut it apart.
    return "CREATE TABLE GERADA (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(80), GRUPO INTEGER, MEMO BLOB SUB_TYPE TEXT);"
           "SET TERM ^ ;"
           "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN"
           "  WHILE (i <= " + std::to_string(rows) + ") DO BEGIN"
           "    INSERT INTO GERADA VALUES (:i, 'NOME ' || LPAD(:i, 10, '0') || ' ' || LPAD('', 44, 'X'), MOD(:i, 7),"
           "      IIF(MOD(:i, 50) = 0, 'memo ' || :i, NULL));"
           "    i = i + 1;"
           "  END "
           "END^"
           "SET TERM ; ^";
}

// The same database as the embedded engine opens it and through the server.
std::vector<std::pair<std::string, rd::ConnectionSettings>> bothWays(const rd::ConnectionSettings& embedded) {
    std::vector<std::pair<std::string, rd::ConnectionSettings>> ways = {{"embedded", embedded}};
    rd::ConnectionSettings server = rd::test::overServer(embedded);
    if (!server.host.empty()) ways.emplace_back("server", server);
    return ways;
}

std::vector<long long> ids(const ResultSet& rs) {
    std::vector<long long> out;
    for (const rd::Row& r : rs) out.push_back(r.at(0).asInt());
    return out;
}

TEST(SourceCursor, WalksTwoHundredThousandRowsInOrderWithFlatMemory) {
    constexpr int kRows = 200000;
    rd::ConnectionSettings embedded = rd::test::freshSourceDatabase(generatedRows(kRows));
    // Over the server the client alone holds what is walked; the embedded
    // engine's page cache would grow in this process as pages are read.
    rd::ConnectionSettings server = rd::test::overServer(embedded);
    if (server.host.empty()) GTEST_SKIP() << "no Firebird server (REDODERIVI_TEST_FBHOST unset)";
    SourceConnection c;
    c.connect(server);

    SourceCursor cursor = c.open("SELECT ID, NOME, MEMO FROM GERADA ORDER BY ID DESC");
    EXPECT_EQ(cursor.columns(), (std::vector<std::string>{"ID", "NOME", "MEMO"}));
    EXPECT_EQ(cursor.count(), kRows);
    long long expected = kRows;
    long long walked = 0;
    long before = 0;
    bool inOrder = true;
    bool memosRight = true;
    while (cursor.next()) {
        rd::Row r = cursor.row();
        inOrder = inOrder && r["ID"].asInt() == expected;
        memosRight = memosRight && (expected % 50 == 0 ? r["MEMO"] == Value("memo " + std::to_string(expected))
                                                       : r["MEMO"].isNull());
        --expected;
        // The first reading waits for 1000 rows, so that what the walk sets up at its start is not
        // counted as growth.
        if (++walked == 1000) before = residentKb();
    }
    long after = residentKb();
    EXPECT_EQ(walked, kRows);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(memosRight);
    // Zero means the walk never reached 1000 rows, and -1 that memory could not be read; either
    // would make the difference below meaningless.
    ASSERT_GT(before, 0);
    // The 199000 rows after the first reading carry about 11.9 MB in NOME alone, at 60 bytes each,
    // so a cursor that kept its rows would pass the limit of 4096 kB.
    EXPECT_LT(after - before, 4 * 1024) << "resident memory grew from " << before << " kB to " << after << " kB";
    EXPECT_FALSE(cursor.next());
    EXPECT_TRUE(cursor.fetch(10).empty());

    // Blocks walk the same way, each one request.
    SourceCursor blocks = c.open("SELECT ID FROM GERADA WHERE ID <= :N ORDER BY ID", Params{{"N", Value(2500)}});
    rd::SourceConnection::Stats start = c.stats();
    std::vector<std::size_t> sizes;
    for (ResultSet b = blocks.fetch(1000); !b.empty(); b = blocks.fetch(1000)) {
        sizes.push_back(b.rowCount());
        // This block's size is already in the list, so size() - 1 counts the blocks before it: the
        // third starts at 1000 * 2 + 1 = 2001.
        EXPECT_EQ(b.first()["ID"].asInt(), static_cast<long long>(1000 * (sizes.size() - 1) + 1));
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 500}));
    // Three fetches bring 1000, 1000 and 500 rows, and a fourth comes back empty and ends the
    // loop. It counts too, although the third block was short.
    EXPECT_EQ(c.stats().fetches - start.fetches, 4);
    EXPECT_EQ(c.stats().statements, start.statements);
}

// Each statement counted at the server as the walk finds it, whatever its
// form: parameters, ordering, unnamed or repeated columns, a trailing
// semicolon or comment, and forms the server takes only on their own.
TEST(SourceCursor, CountAgreesWithTheWalk) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(generatedRows(300));
    struct Case {
        const char* sql;
        Params params;
        long long rows;
    };
    // The counts derive from IDs 1 to 300. GRUPO = 3 matches 3, 10 and so on up to 297, which is
    // (297 - 3) / 7 + 1 = 43 rows. In the BETWEEN case :DE stands twice, its second use asks for
    // the absent ID 1010, and the parameters are given in lower case, so names have to match
    // whatever their case. The last case adds the single row of RDB$DATABASE to eight.
    const std::vector<Case> cases = {
        {"SELECT * FROM GERADA", {}, 300},
        {"SELECT ID, NOME FROM GERADA WHERE GRUPO = :G ORDER BY NOME DESC", Params{{"G", Value(3)}}, 43},
        {"SELECT ID FROM GERADA WHERE ID BETWEEN :DE AND :ATE OR ID = :DE + 1000", Params{{"de", Value(10)}, {"ate", Value(19)}}, 10},
        {"SELECT ID, GRUPO * 2, GRUPO * 3, ID AS GRUPO FROM GERADA WHERE ID > 250", {}, 50},
        {"SELECT g.GRUPO, COUNT(*) FROM GERADA g GROUP BY g.GRUPO ORDER BY 2 DESC, 1", {}, 7},
        {"SELECT FIRST 5 SKIP 3 ID FROM GERADA ORDER BY ID;  ", {}, 5},
        {"SELECT ID FROM GERADA WHERE ID < 4 -- the last three\n", {}, 3},
        {"SELECT ID FROM GERADA WHERE NOME = :N", Params{{"N", Value("nenhum")}}, 0},
        {"WITH T AS (SELECT ID FROM GERADA WHERE ID <= 20) SELECT a.ID FROM T a JOIN T b ON b.ID = a.ID", {}, 20},
        {"SELECT ID FROM GERADA WHERE ID <= 12 FOR UPDATE", {}, 12},
        {"SELECT ID FROM GERADA WHERE ID IN (SELECT ID FROM GERADA WHERE ID <= 8) UNION ALL SELECT 0 FROM RDB$DATABASE", {}, 9},
    };
    for (const auto& [way, settings] : bothWays(db)) {
        SourceConnection c;
        c.connect(settings);
        for (const Case& k : cases) {
            SCOPED_TRACE(way + ": " + k.sql);
            SourceCursor counted = c.open(k.sql, k.params);
            // Counting before the first row must not use up rows, or the walk below would come out
            // short.
            EXPECT_EQ(counted.count(), k.rows);
            long long walked = 0;
            while (counted.next()) ++walked;
            EXPECT_EQ(walked, k.rows);
            // Asked after the walk, the count is the same.
            EXPECT_EQ(counted.count(), k.rows);
        }
    }
}

TEST(SourceCursor, CountAndWalkSeeTheRowsAsTheCursorOpened) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(generatedRows(100));
    for (const auto& [way, settings] : bothWays(db)) {
        SCOPED_TRACE(way);
        SourceConnection c;
        c.connect(settings);
        SourceConnection writer;
        writer.connect(settings);
        SourceCursor cursor = c.open("SELECT ID FROM GERADA ORDER BY ID");
        ResultSet first = cursor.fetch(10);
        // Committed by another connection after the cursor opened: neither
        // the count nor the rest of the walk sees them.
        writer.executeImmediate("DELETE FROM GERADA WHERE ID > 90");
        writer.executeImmediate("INSERT INTO GERADA (ID) VALUES (1000)");
        EXPECT_EQ(cursor.count(), 100);
        long long rest = 0;
        while (cursor.next()) ++rest;
        EXPECT_EQ(first.rowCount() + rest, 100u);
        // A new cursor sees them.
        EXPECT_EQ(c.open("SELECT ID FROM GERADA").count(), 91);
        // Puts the table back for the next way: 1000 goes, and IDs 1 to 10 shifted by 90 bring
        // back 91 to 100. Only the IDs return, which is all this test reads.
        writer.executeImmediate("DELETE FROM GERADA WHERE ID = 1000");
        writer.executeImmediate("INSERT INTO GERADA (ID) SELECT ID + 90 FROM GERADA WHERE ID <= 10");
    }
}

TEST(SourceCursor, InterleavedWithOtherCursorsAndQueriesOnOneConnection) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(generatedRows(1000));
    for (const auto& [way, settings] : bothWays(db)) {
        SCOPED_TRACE(way);
        SourceConnection c;
        c.connect(settings);
        SourceCursor up = c.open("SELECT ID FROM GERADA ORDER BY ID");
        SourceCursor down = c.open("SELECT ID, MEMO FROM GERADA WHERE ID > :MIN ORDER BY ID DESC", Params{{"MIN", Value(500)}});
        // The same text twice at once.
        SourceCursor again = c.open("SELECT ID FROM GERADA ORDER BY ID");
        // The last ID each cursor gave, or the one just outside its range before it starts: down
        // steps from 1001 to 1000 first.
        long long u = 0, d = 1001, a = 0;
        bool inOrder = true;
        for (int round = 0; round < 40; ++round) {
            // The counter moves inside a short-circuited condition, so after a first mismatch it
            // stays put and the totals below fail along with inOrder.
            for (const rd::Row& r : up.fetch(7)) inOrder = inOrder && r.at(0).asInt() == ++u;
            for (int i = 0; i < 3 && down.next(); ++i) {
                inOrder = inOrder && down.row()["ID"].asInt() == --d;
                inOrder = inOrder && (d % 50 == 0) == !down.row()["MEMO"].isNull();
            }
            ResultSet looked = c.query("SELECT NOME FROM GERADA WHERE ID = :ID", Params{{"ID", Value(round + 1)}});
            inOrder = inOrder && looked.rowCount() == 1;
            if (round % 2 == 0) {
                ASSERT_TRUE(again.next());
                inOrder = inOrder && again.row().at(0).asInt() == ++a;
            }
        }
        EXPECT_TRUE(inOrder);
        // Forty rounds give 40 * 7 = 280 for up, 1001 - 40 * 3 = 881 for down, and 20 for again,
        // which moves in even rounds only.
        EXPECT_EQ(u, 280);
        EXPECT_EQ(d, 881);
        EXPECT_EQ(a, 20);
        EXPECT_EQ(up.count(), 1000);
        EXPECT_EQ(down.count(), 500);
        // next() reads ahead; a fetch() after it goes on from the row next() gave.
        EXPECT_EQ(ids(again.fetch(3)), (std::vector<long long>{21, 22, 23}));
        ASSERT_TRUE(again.next());
        EXPECT_EQ(again.row().at(0).asInt(), 24);
        std::size_t rest = 0;
        for (ResultSet b = again.fetch(400); !b.empty(); b = again.fetch(400)) {
            // rest is raised after this check, so it holds the rows of earlier blocks only. The
            // first block starts at 25, and 1000 - 24 = 976 rows remain in all.
            EXPECT_EQ(b.first().at(0).asInt(), static_cast<long long>(25 + rest));
            rest += b.rowCount();
        }
        EXPECT_EQ(rest, 976u);
    }
}

TEST(SourceCursor, RefusedStatementsRaiseTheServerMessage) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (1, 'Um')");
    for (const auto& [way, settings] : bothWays(db)) {
        SourceConnection c;
        c.connect(settings);
        struct Case {
            const char* sql;
            const char* inMessage;
        };
        const Case cases[] = {
            {"SELECT * FROM T_TABELA_AUSENTE", "T_TABELA_AUSENTE"},
            {"SELECT NAO_EXISTE FROM T_GRUPO WHERE CD_GRUPO = :C", "NAO_EXISTE"},
            {"SELECT CD_GRUPO FROM T_GRUPO ORDER", "Unexpected end of command"},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(way + ": " + k.sql);
            try {
                // C goes to all three statements though only the second names it; the unused value
                // must not displace the server's message.
                c.open(k.sql, Params{{"C", Value(1)}});
                ADD_FAILURE() << "no error";
            } catch (const DbError& e) {
                EXPECT_NE(std::string(e.what()).find(k.inMessage), std::string::npos) << e.what();
                EXPECT_EQ(e.sqlState().size(), 5u) << e.what();
            }
        }
        // An error met while walking comes from the fetch that meets it.
        SourceCursor failing = c.open("SELECT CAST(IIF(CD_GRUPO = 1, 'x', '1') AS INTEGER) FROM T_GRUPO");
        try {
            failing.next();
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find("conversion error"), std::string::npos) << e.what();
        }
        // Only selects walk.
        EXPECT_THROW(c.open("DELETE FROM T_GRUPO"), DbError);
        // The row is still there, so the refused DELETE did nothing, and the connection still
        // answers after five errors in a row.
        EXPECT_EQ(c.query("SELECT COUNT(*) FROM T_GRUPO").first().at(0).asInt(), 1);
    }
}

// The rows are read ahead while the walk works on those before; what the
// walk sees stays what reading each block on asking gave: a failure at a row
// comes from the request that asks for that row (by blocks, or by next()'s
// own blocks of 256), the rows before it come whole and in order, and a
// cursor closed in the middle of a walk stops its reading.
TEST(SourceCursor, AFailureReadAheadSurfacesAtTheBlockThatAsksForItsRow) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(generatedRows(1000));
    const char* failingAt700 = "SELECT ID, NOME, 1 / (ID - 700) FROM GERADA ORDER BY ID";
    for (const auto& [way, settings] : bothWays(db)) {
        SCOPED_TRACE(way);
        SourceConnection c;
        c.connect(settings);
        struct Case {
            std::size_t block;
            std::size_t rowsBeforeTheFailure;
        };
        for (const Case& k : {Case{500, 500}, Case{699, 699}, Case{700, 0}, Case{100, 600}, Case{1000, 0}}) {
            SCOPED_TRACE("blocks of " + std::to_string(k.block));
            SourceCursor cursor = c.open(failingAt700);
            std::vector<long long> walked;
            try {
                for (ResultSet b = cursor.fetch(k.block); !b.empty(); b = cursor.fetch(k.block)) {
                    for (long long id : ids(b)) walked.push_back(id);
                    // The walk takes its time; the reader is ahead meanwhile.
                    c.query("SELECT COUNT(*) FROM GERADA WHERE ID < :ID", Params{{"ID", Value(walked.back())}});
                }
                ADD_FAILURE() << "no error";
            } catch (const DbError& e) {
                EXPECT_NE(std::string(e.what()).find("divide by zero"), std::string::npos) << e.what();
            }
            ASSERT_EQ(walked.size(), k.rowsBeforeTheFailure);
            for (std::size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(walked[i], static_cast<long long>(i + 1));
            // Asked again, the walk fails again rather than going on past the row.
            EXPECT_THROW(cursor.fetch(k.block), DbError);
        }
        SourceCursor byRow = c.open(failingAt700);
        long long walked = 0;
        EXPECT_THROW(
            while (byRow.next()) {
                EXPECT_EQ(byRow.row().at(0).asInt(), ++walked);
            },
            DbError);
        EXPECT_EQ(walked, 512);

        // Closed in the middle, with its reader ahead; the connection goes on.
        {
            SourceCursor left = c.open("SELECT ID, NOME FROM GERADA ORDER BY ID");
            EXPECT_EQ(left.fetch(10).rowCount(), 10u);
        }
        SourceCursor again = c.open("SELECT ID FROM GERADA ORDER BY ID");
        EXPECT_EQ(again.fetch(2000).rowCount(), 1000u);
        EXPECT_TRUE(again.fetch(10).empty());
    }
}

TEST(SourceCursor, ClosedWithItsConnectionAndOpensAClosedOne) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(generatedRows(10));
    SourceConnection c;
    c.connect(db);
    SourceCursor cursor = c.open("SELECT ID FROM GERADA ORDER BY ID");
    ASSERT_TRUE(cursor.next());
    // The cursor object outlives the disconnect but is closed by it. Reading on raises an error,
    // because a plain false from next() would look like the end of the rows.
    c.disconnect();
    EXPECT_FALSE(c.connected());
    EXPECT_THROW(cursor.fetch(5), DbError);
    EXPECT_THROW(cursor.next(), DbError);

    // A cursor on a closed connection first opens it.
    SourceCursor reopened = c.open("SELECT ID FROM GERADA WHERE ID > :N", Params{{"N", Value(4)}});
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(reopened.count(), 6);

    // Moved, the walk goes on; the connection may go before the cursor.
    SourceCursor moved = std::move(reopened);
    // The count taken before the move used up no rows, so all six are still to come, and a block
    // larger than the result returns just those.
    EXPECT_EQ(moved.fetch(100).rowCount(), 6u);
    {
        SourceConnection shortLived;
        shortLived.connect(db);
        cursor = shortLived.open("SELECT ID FROM GERADA");
    }
    // Nothing was counted while the connection lived, so the call needs the connection and throws.
    EXPECT_THROW(cursor.count(), DbError);
}

TEST(SourceCursor, StatsCountStatementsAndFetches) {
    rd::ConnectionSettings db = rd::test::freshSourceDatabase(generatedRows(600));
    SourceConnection c;
    c.connect(db);
    const rd::SourceConnection::Stats start = c.stats();
    c.query("SELECT ID FROM GERADA");
    c.query("SELECT ID FROM GERADA WHERE ID = :ID", Params{{"ID", Value(1)}});
    SourceCursor cursor = c.open("SELECT ID FROM GERADA ORDER BY ID");
    EXPECT_EQ(c.stats().statements - start.statements, 3);
    cursor.count();
    cursor.count();  // known once asked
    // The first count() runs a statement of its own and the second repeats the known number, so
    // the total rises from 3 to 4.
    EXPECT_EQ(c.stats().statements - start.statements, 4);
    EXPECT_EQ(c.stats().fetches - start.fetches, 0);
    cursor.fetch(100);
    cursor.fetch(100);
    long long rows = 200;
    while (cursor.next()) ++rows;
    EXPECT_EQ(rows, 600);
    // Two blocks asked for, then next() read the 400 left in two blocks and found the end in a third.
    EXPECT_EQ(c.stats().fetches - start.fetches, 5);
}

}  // namespace
