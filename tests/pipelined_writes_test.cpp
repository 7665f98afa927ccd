#include "data/BlockWrite.h"
#include "data/DbError.h"
#include "data/Interrupt.h"
#include "data/JsonRows.h"
#include "data/TargetConnection.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace rd;

namespace {

// How a migration commits its rows.
enum class Commits {
    AutoCommit,         // no transaction ever started
    AfterEachRow,       // the suppliers: startTransaction once, commit() after each row
    CommitWorkEvery100, // the people: "commit work" every 100 rows and at the end
    OneTransaction,     // everything committed at the end
};

const char* nameOf(Commits c) {
    switch (c) {
    case Commits::AutoCommit: return "auto-commit";
    case Commits::AfterEachRow: return "commit after each row";
    case Commits::CommitWorkEvery100: return "commit work every 100";
    case Commits::OneTransaction: return "one transaction";
    }
    return "";
}

struct Outcome {
    std::vector<long long> ids;
    std::string error, sqlState;
};

class PipelinedWritesTest : public ::testing::Test {
protected:
    // Each side writes a database of its own, under the same names, so
    // that the servers' messages can be compared word for word.
    static void SetUpTestSuite() {
        bases_ = new ConnectionSettings[2]{test::freshTargetDatabase(), test::freshTargetDatabase()};
    }
    static void TearDownTestSuite() { delete[] bases_; }

    void SetUp() override {
        rowByRow.connect(bases_[0]);
        pipelined.connect(bases_[1]);
    }

    // A new table on the side of `db`, holding the key `taken` already.
    static std::string table(TargetConnection& db, long long taken, const std::string& name) {
        db.exec("create table " + name + " (id integer primary key, nome varchar(20)); insert into " + name +
                " values (" + std::to_string(taken) + ", 'antes')");
        return name;
    }
    static std::string newName() { return "data.t" + std::to_string(++tables_); }

    static std::vector<long long> ids(TargetConnection& db, const std::string& table) {
        std::vector<long long> out;
        for (const Row& r : db.query("select id from " + table + " order by id")) out.push_back(r["id"].asInt());
        return out;
    }

    // Writes rows 1..rows in the pattern; row `failing` repeats the key
    // already taken. The failure is handled as a migration's guarded body
    // does: wait for what was sent, then roll back.
    Outcome migrate(TargetConnection& db, bool send, Commits commits, int rows, int failing,
                    const std::string& name) {
        const long long taken = 1000000;
        std::string t = table(db, taken, name);
        const std::string insert = "insert into " + t + " (id, nome) values (:ID, :NOME)";
        Outcome out;
        try {
            if (commits != Commits::AutoCommit) db.startTransaction();
            for (int i = 1; i <= rows; ++i) {
                Params p{{"ID", i == failing ? taken : i}, {"NOME", "linha " + std::to_string(i)}};
                if (send) db.send(insert, p);
                else db.execute(insert, p);
                if (commits == Commits::AfterEachRow) db.commit();
                if (commits == Commits::CommitWorkEvery100 && i % 100 == 0) db.exec("commit work");
            }
            if (commits == Commits::CommitWorkEvery100) db.exec("commit work");
            db.commit();
            db.sync();
        } catch (const DbError& e) {
            out.error = e.what();
            out.sqlState = e.sqlState();
            try {
                db.sync();
            } catch (const DbError&) {
                ADD_FAILURE() << "a second refusal surfaced";
            }
            db.rollback();
        }
        EXPECT_TRUE(db.autoCommit());
        EXPECT_EQ(db.query("select 1 as um").first()["um"].asInt(), 1);  // usable afterwards
        out.ids = ids(db, t);
        return out;
    }

    // The same rows written a block per statement (an insert of the block's
    // rows from one parameter) with the row-by-row insert as the fallback.
    // `thrownAt`: the walk itself fails at that row, before adding it.
    // `settledAt`: before adding that row the walk waits for the block on its
    // way and reads from the connection, as a walk that reads its next rows does.
    Outcome migrateInBlocks(TargetConnection& db, Commits commits, int rows, int failing, const std::string& name,
                            std::size_t blockRows, int thrownAt = 0, int settledAt = 0) {
        const long long taken = 1000000;
        std::string t = table(db, taken, name);
        struct Linha {
            long long id;
            std::string nome;
        };
        BlockWrite<Linha> write(
            db, blockRows,
            [&](const std::vector<Linha>& linhas) {
                JsonRows json;
                for (const Linha& l : linhas) {
                    json.beginRow();
                    json.field("id", l.id);
                    json.field("nome", l.nome);
                }
                return TargetStatements{{"insert into " + t + " select * from jsonb_populate_recordset(null::" + t +
                                             ", cast(:LINHAS as jsonb))",
                                         {{"LINHAS", json.text()}}}};
            },
            [&](const Linha& l) {
                return TargetStatements{
                    {"insert into " + t + " (id, nome) values (:ID, :NOME)", {{"ID", l.id}, {"NOME", l.nome}}}};
            });
        Outcome out;
        try {
            if (commits != Commits::AutoCommit) db.startTransaction();
            write.walk([&] {
                for (int i = 1; i <= rows; ++i) {
                    if (i == thrownAt) throw std::runtime_error("a falha da linha");
                    if (i == settledAt) {
                        write.settle();
                        db.query("select 1 as um");
                    }
                    write.add({i == failing ? taken : i, "linha " + std::to_string(i)});
                }
            });
            db.commit();
        } catch (const DbError& e) {
            out.error = e.what();
            out.sqlState = e.sqlState();
            db.sync();
            db.rollback();
        } catch (const std::runtime_error& e) {
            out.error = e.what();
            db.sync();
            db.rollback();
        }
        EXPECT_TRUE(db.autoCommit());
        out.ids = ids(db, t);
        return out;
    }

    TargetConnection rowByRow, pipelined;
    static ConnectionSettings* bases_;
    static int tables_;
};

ConnectionSettings* PipelinedWritesTest::bases_ = nullptr;
int PipelinedWritesTest::tables_ = 0;

// A segment holds 250 statements: failures at its first, inside it, at its
// last and past it.
TEST_F(PipelinedWritesTest, ARefusedRowLeavesWhatRowByRowLeaves) {
    const int rows = 600;
    struct Case {
        Commits commits;
        int failing;
        std::size_t kept;  // rows of the migration left, besides the one there before
    };
    const Case cases[] = {
        {Commits::AutoCommit, 0, 600},         {Commits::AutoCommit, 1, 0},
        {Commits::AutoCommit, 7, 6},           {Commits::AutoCommit, 250, 249},
        {Commits::AutoCommit, 251, 250},       {Commits::AutoCommit, 260, 259},
        {Commits::AutoCommit, 600, 599},       {Commits::AfterEachRow, 0, 600},
        {Commits::AfterEachRow, 1, 0},         {Commits::AfterEachRow, 2, 1},
        {Commits::AfterEachRow, 300, 299},     {Commits::CommitWorkEvery100, 0, 600},
        {Commits::CommitWorkEvery100, 50, 0},  {Commits::CommitWorkEvery100, 100, 0},
        {Commits::CommitWorkEvery100, 101, 100}, {Commits::CommitWorkEvery100, 150, 149},
        {Commits::CommitWorkEvery100, 420, 419}, {Commits::OneTransaction, 0, 600},
        {Commits::OneTransaction, 1, 0},       {Commits::OneTransaction, 300, 0},
        {Commits::OneTransaction, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.commits)) + ", row " + std::to_string(c.failing) + " refused");
        const std::string name = newName();
        Outcome expected = migrate(rowByRow, false, c.commits, rows, c.failing, name);
        Outcome got = migrate(pipelined, true, c.commits, rows, c.failing, name);
        EXPECT_EQ(expected.ids.size(), c.kept + 1);
        EXPECT_EQ(got.ids, expected.ids);
        EXPECT_EQ(got.error, expected.error);
        EXPECT_EQ(got.sqlState, expected.sqlState);
        if (c.failing > 0) {
            EXPECT_EQ(got.sqlState, "23505");
            EXPECT_NE(got.error.find("(id)=(1000000)"), std::string::npos) << got.error;
        }
    }
}

// A value drawn from a sequence is drawn once, as row by row: replaying the
// rows before a refusal would hand them new keys.
TEST_F(PipelinedWritesTest, KeysDrawnFromASequenceAreTheRowByRowKeys) {
    std::vector<std::vector<std::string>> contents;
    const std::string name = newName();
    for (TargetConnection* db : {&rowByRow, &pipelined}) {
        std::string t = table(*db, 0, name);
        std::string seq = t + "_seq";
        db->exec("create sequence " + seq + "; alter table " + t + " add unique (nome)");
        const std::string insert = "insert into " + t + " (id, nome) values (nextval('" + seq + "'), :NOME)";
        try {
            for (int i = 1; i <= 20; ++i) {
                Params p{{"NOME", i == 12 ? std::string("antes") : "n" + std::to_string(i)}};
                if (db == &pipelined) db->send(insert, p);
                else db->execute(insert, p);
            }
            db->sync();
            ADD_FAILURE() << "the repeated name must be refused";
        } catch (const DbError& e) {
            EXPECT_EQ(e.sqlState(), "23505");
        }
        std::vector<std::string> rows;
        for (const Row& r : db->query("select id, nome from " + t + " order by id"))
            rows.push_back(r["id"].asText() + " " + r["nome"].asText());
        rows.push_back("next " + db->query("select nextval('" + seq + "') as n").first()["n"].asText());
        contents.push_back(rows);
    }
    EXPECT_EQ(contents[1], contents[0]);
    EXPECT_EQ(contents[0].size(), 13u);  // the row there before, eleven written, the sequence's next value
}

TEST_F(PipelinedWritesTest, SentRowsTravelWithoutWaitingForEachAnswer) {
    std::string t = table(pipelined, 0, newName());
    const std::string insert = "insert into " + t + " (id, nome) values (:ID, :NOME)";
    for (bool transaction : {true, false}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "auto-commit");
        TargetConnection::Stats before = pipelined.stats();
        if (transaction) pipelined.startTransaction();
        const int base = transaction ? 0 : 1000;
        for (int i = 1; i <= 1000; ++i) pipelined.send(insert, {{"ID", base + i}, {"NOME", "x"}});
        pipelined.commit();
        TargetConnection::Stats after = pipelined.stats();
        EXPECT_LT(after.roundTrips - before.roundTrips, 20);
        EXPECT_GE(after.statements - before.statements, 1000);
    }
    EXPECT_EQ(ids(pipelined, t).size(), 2001u);

    TargetConnection::Stats before = pipelined.stats();
    pipelined.execute("update " + t + " set nome = :N where id = :ID", {{"N", "y"}, {"ID", 1}});
    EXPECT_EQ(pipelined.stats().roundTrips - before.roundTrips, 2);  // prepared once, then executed
    EXPECT_EQ(pipelined.stats().statements - before.statements, 1);
}

// The refusal surfaces at the next call that waits, which the caller sees
// as its own failure; the statements sent after it never ran.
TEST_F(PipelinedWritesTest, ARefusalSurfacesAtTheNextWait) {
    std::string t = table(pipelined, 5, newName());
    const std::string insert = "insert into " + t + " (id) values (:ID)";
    long long refused = 0;
    for (int id : {1, 5, 6}) {
        pipelined.send(insert, {{"ID", id}});
        if (id == 5) refused = pipelined.sent();
    }
    try {
        pipelined.query("select count(*) as n from " + t);
        FAIL() << "the duplicate key must surface";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), "23505");
        // Tells the caller which of its rows it was.
        EXPECT_EQ(e.statement(), refused);
    }
    EXPECT_EQ(ids(pipelined, t), (std::vector<long long>{1, 5}));
    pipelined.send(insert, {{"ID", 7}});
    pipelined.exec("commit work");  // nothing to commit at the server: no wait
    TargetConnection other;
    other.connect(bases_[1]);
    EXPECT_EQ(ids(other, t), (std::vector<long long>{1, 5}));
    pipelined.disconnect();  // waits for it too
    EXPECT_EQ(ids(pipelined, t), (std::vector<long long>{1, 5, 7}));
}

// Rows whose refusal is only left out, among plain rows across segments:
// each refused one is undone alone and every row after it still runs, with
// its own number; a plain row's refusal after them still surfaces as its own.
TEST_F(PipelinedWritesTest, ARefusalLeftOutUndoesItsRowAloneAndTheRestRunOn) {
    std::string t = table(pipelined, 5, newName());
    const std::string insert = "insert into " + t + " (id) values (:ID)";
    // Duplicates of 5 every 40 rows, skippable; row 150 a plain duplicate,
    // which surfaces at the wait of its segment.
    long long plainRefused = 0;
    std::vector<long long> expected{5};
    try {
        for (int i = 1; i <= 200; ++i) {
            const bool skippable = i % 40 == 0;
            const int id = skippable || i == 150 ? 5 : 100 + i;
            if (skippable) pipelined.sendSkippingRefusal(insert, {{"ID", id}});
            else pipelined.send(insert, {{"ID", id}});
            if (i == 150) plainRefused = pipelined.sent();
            if (id != 5 && i < 150) expected.push_back(id);
        }
        pipelined.sync();
        FAIL() << "the plain duplicate must surface";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), "23505");
        EXPECT_EQ(e.statement(), plainRefused);
    }
    EXPECT_EQ(ids(pipelined, t), expected);

    // Inside a transaction its refusal aborts it, as any other.
    std::string u = table(pipelined, 5, newName());
    pipelined.startTransaction();
    pipelined.send("insert into " + u + " (id) values (1)");
    pipelined.sendSkippingRefusal("insert into " + u + " (id) values (5)");
    EXPECT_THROW(pipelined.sync(), DbError);
    pipelined.rollback();
    EXPECT_EQ(ids(pipelined, u), (std::vector<long long>{5}));
}

// Skippable refusals and then a plain one in the same segment: each skip
// sends the rest again under their own numbers, and the plain refusal that
// surfaces is the right statement's, with its own key in the message.
TEST_F(PipelinedWritesTest, APlainRefusalAfterSkippedOnesInOneSegmentNamesItsOwnStatement) {
    std::string t = newName();
    pipelined.exec("create table " + t + " (id integer primary key); insert into " + t + " values (5), (6)");
    const std::string insert = "insert into " + t + " (id) values (:ID)";
    long long plainRefused = 0;
    try {
        for (int i = 1; i <= 10; ++i) {
            if (i == 3 || i == 5) pipelined.sendSkippingRefusal(insert, {{"ID", 5}});
            else if (i == 7) pipelined.send(insert, {{"ID", 6}});
            else pipelined.send(insert, {{"ID", 100 + i}});
            if (i == 7) plainRefused = pipelined.sent();
        }
        pipelined.sync();
        FAIL() << "the plain duplicate must surface";
    } catch (const DbError& e) {
        EXPECT_EQ(e.statement(), plainRefused);
        EXPECT_NE(std::string(e.what()).find("(id)=(6)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ids(pipelined, t), (std::vector<long long>{5, 6, 101, 102, 104, 106}));
    // The next segment numbers its statements on from there.
    pipelined.send(insert, {{"ID", 200}});
    pipelined.send(insert, {{"ID", 6}});
    const long long refused = pipelined.sent();
    try {
        pipelined.sync();
        FAIL() << "the duplicate must surface";
    } catch (const DbError& e) {
        EXPECT_EQ(e.statement(), refused);
    }
}

// A segment is sent whole and waited for at its last statement: 60 rows in
// auto-commit, 250 inside a transaction. A refusal of the segment's last
// statement surfaces at its own send; one of the next segment's first at
// the next wait, each under its own number.
TEST_F(PipelinedWritesTest, TheSegmentWaitsAtItsLastStatementAndNumbersAcrossIt) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "auto-commit");
        const long long segment = inTransaction ? 250 : 60;
        std::string t = table(pipelined, 5, newName());
        const std::string insert = "insert into " + t + " (id) values (:ID)";
        if (inTransaction) pipelined.startTransaction();
        pipelined.send(insert, {{"ID", 1}});  // prepares, and waits for that
        const long long waits = pipelined.stats().roundTrips;
        for (long long i = 2; i < segment; ++i) pipelined.send(insert, {{"ID", i + 10}});
        EXPECT_EQ(pipelined.stats().roundTrips, waits) << "a wait inside the segment";
        try {
            pipelined.send(insert, {{"ID", 5}});  // the segment's last
            FAIL() << "the segment's last statement must wait";
        } catch (const DbError& e) {
            EXPECT_EQ(e.statement(), pipelined.sent());
        }
        EXPECT_EQ(pipelined.stats().roundTrips, waits + (inTransaction ? 1 : 1 + 1));
        pipelined.rollback();

        if (inTransaction) pipelined.startTransaction();
        for (long long i = 1; i <= segment; ++i) pipelined.send(insert, {{"ID", 1000 + i}});
        pipelined.send(insert, {{"ID", 5}});  // the next segment's first
        const long long refused = pipelined.sent();
        try {
            pipelined.sync();
            FAIL() << "the duplicate must surface";
        } catch (const DbError& e) {
            EXPECT_EQ(e.statement(), refused);
        }
        pipelined.rollback();
        // In auto-commit the full segment before it stays.
        EXPECT_EQ(ids(pipelined, t).size(), inTransaction ? 1u : 1u + (segment - 1) + segment);
    }
}

// Blocks of 250 rows, each one statement: a refusal at a block's first row,
// inside it, at its last, in the last block, or none; the refused block is
// written again row by row from its start, so the rows left, the message and
// its state are those of the row-by-row form.
TEST_F(PipelinedWritesTest, ARefusedBlockLeavesWhatRowByRowLeaves) {
    const int rows = 600;
    struct Case {
        Commits commits;
        int failing;
    };
    const Case cases[] = {
        {Commits::AutoCommit, 0},   {Commits::AutoCommit, 1},       {Commits::AutoCommit, 7},
        {Commits::AutoCommit, 250}, {Commits::AutoCommit, 251},     {Commits::AutoCommit, 420},
        {Commits::AutoCommit, 600}, {Commits::OneTransaction, 0},   {Commits::OneTransaction, 1},
        {Commits::OneTransaction, 300}, {Commits::OneTransaction, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.commits)) + ", row " + std::to_string(c.failing) + " refused");
        const std::string name = newName();
        Outcome expected = migrate(rowByRow, false, c.commits, rows, c.failing, name);
        const TargetConnection::Stats before = pipelined.stats();
        Outcome got = migrateInBlocks(pipelined, c.commits, rows, c.failing, name, 250);
        EXPECT_EQ(got.ids, expected.ids);
        EXPECT_EQ(got.error, expected.error);
        EXPECT_EQ(got.sqlState, expected.sqlState);
        // Without a refusal each block is one statement (with a savepoint
        // around it inside a transaction), far from one per row.
        if (c.failing == 0) EXPECT_LT(pipelined.stats().statements - before.statements, 20);
    }
}

// A walk that fails or is stopped in the middle of a block: the rows it
// walked before are written, as the row-by-row form had sent them, and the
// failure or the stop is what surfaces.
TEST_F(PipelinedWritesTest, ABlockWalkStoppedInMidBlockWritesTheRowsBeforeTheStop) {
    Outcome failed = migrateInBlocks(pipelined, Commits::AutoCommit, 600, 0, newName(), 250, 330);
    EXPECT_EQ(failed.error, "a falha da linha");
    ASSERT_EQ(failed.ids.size(), 330u);  // rows 1 to 329, and the one there before
    EXPECT_EQ(failed.ids[328], 329);

    // A refusal among the rows before the failure is the failure then, as the
    // guarded body finds it waiting for what was sent.
    Outcome refused = migrateInBlocks(pipelined, Commits::AutoCommit, 600, 300, newName(), 250, 330);
    EXPECT_EQ(refused.sqlState, "23505");
    EXPECT_EQ(refused.ids.size(), 300u);

    const std::string t = table(pipelined, 1000000, newName());
    struct Linha {
        int id;
    };
    BlockWrite<Linha> write(
        pipelined, 100, [&](const std::vector<Linha>&) { return TargetStatements{}; },
        [&](const Linha& l) { return TargetStatements{{"insert into " + t + " (id) values (:ID)", {{"ID", l.id}}}}; });
    // A block with no statement of its own is written row by row.
    EXPECT_THROW(write.walk([&] {
        for (int i = 1; i <= 150; ++i) {
            if (i == 120) throw interrupt::Interrupted{};
            write.add({i});
        }
    }),
                 interrupt::Interrupted);
    EXPECT_EQ(ids(pipelined, t).size(), 120u);
}

// A block is stored while the next is walked: a refusal in the block on its
// way surfaces at the next block, at the walk's own wait before it reads, or
// when the walk fails later; in each the rows walked after the refused one
// are not written, and the rows left, the message and its state are those
// of the row-by-row form.
TEST_F(PipelinedWritesTest, ARefusalInTheBlockOnItsWayEndsTheWalkThere) {
    struct Case {
        Commits commits;
        int failing, thrownAt, settledAt;
    };
    const Case cases[] = {
        {Commits::AutoCommit, 60, 0, 140},     {Commits::OneTransaction, 60, 0, 140},
        {Commits::AutoCommit, 100, 0, 101},    {Commits::AutoCommit, 0, 0, 140},
        {Commits::AutoCommit, 160, 0, 140},    {Commits::AutoCommit, 60, 140, 0},
        {Commits::OneTransaction, 60, 140, 0}, {Commits::AutoCommit, 150, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.commits)) + ", row " + std::to_string(c.failing) + " refused, thrown at " +
                     std::to_string(c.thrownAt) + ", waited for at " + std::to_string(c.settledAt));
        const std::string name = newName();
        Outcome expected = migrate(rowByRow, false, c.commits, 250, c.failing, name);
        if (c.thrownAt != 0 && (c.failing == 0 || c.failing >= c.thrownAt)) {
            expected.ids.erase(std::remove_if(expected.ids.begin(), expected.ids.end(),
                                              [&](long long id) { return id >= c.thrownAt && id != 1000000; }),
                               expected.ids.end());
            expected.error = "a falha da linha";
            expected.sqlState.clear();
        }
        Outcome got = migrateInBlocks(pipelined, c.commits, 250, c.failing, name, 100, c.thrownAt, c.settledAt);
        EXPECT_EQ(got.ids, expected.ids);
        EXPECT_EQ(got.error, expected.error);
        EXPECT_EQ(got.sqlState, expected.sqlState);
    }
}

// A unit (a sale with its formulas and items) is whole or absent: a refusal
// inside it takes its earlier rows along, in the segment it was cut into by
// a wait as well as in one longer than a segment, and the units before it stay.
TEST_F(PipelinedWritesTest, ARefusalInsideAUnitUndoesTheWholeUnit) {
    struct Caso {
        int linhas;        // rows of the refused unit
        int esperaDepois;  // a wait (a lookup's query) after this many of its rows; 0 for none
    } casos[] = {{5, 0}, {150, 0}, {8, 3}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.linhas) + " rows, a wait after " + std::to_string(c.esperaDepois));
        const std::string t = table(pipelined, 5, newName());
        const std::string insert = "insert into " + t + " (id) values (:ID)";
        pipelined.send(insert, {{"ID", 1}});
        pipelined.beginUnit();
        pipelined.send(insert, {{"ID", 2}});
        pipelined.send(insert, {{"ID", 3}});
        pipelined.endUnit();
        pipelined.beginUnit();
        long long refused = 0;
        for (int i = 0; i < c.linhas; ++i) {
            if (c.esperaDepois != 0 && i == c.esperaDepois) pipelined.sync();
            pipelined.send(insert, {{"ID", i == c.linhas - 1 ? 5 : 100 + i}});
        }
        refused = pipelined.sent();
        try {
            pipelined.endUnit();
            pipelined.sync();
            FAIL() << "the duplicate must surface";
        } catch (const DbError& e) {
            EXPECT_EQ(e.sqlState(), "23505");
            EXPECT_EQ(e.statement(), refused);
        }
        std::vector<long long> esperadas{1, 2, 3, 5};
        // A wait inside the unit has committed its rows before the wait.
        for (int i = 0; i < c.esperaDepois; ++i) esperadas.push_back(100 + i);
        std::sort(esperadas.begin(), esperadas.end());
        EXPECT_EQ(ids(pipelined, t), esperadas);
        // What follows the unit runs as before: a refused row alone.
        pipelined.send(insert, {{"ID", 7}});
        pipelined.send(insert, {{"ID", 5}});
        EXPECT_THROW(pipelined.sync(), DbError);
        esperadas.insert(std::upper_bound(esperadas.begin(), esperadas.end(), 7), 7);
        EXPECT_EQ(ids(pipelined, t), esperadas);
    }
}

}  // namespace

namespace {

// Sale-like units: a header row, its items (rows of another text that need
// the header), in every seventh unit a lookup row whose key is drawn from a
// sequence, and in every thirteenth a query between its rows. Written unit by unit, each in a transaction of its own,
// or with the rows sent as rows of units, which go in blocks of units.
struct Unidades {
    std::vector<std::string> vendas, itens, consultas;
    std::string sequencia, error, sqlState;
    long long statement = 0;
};

Unidades unidades(TargetConnection& db, bool emBlocos, int quantas, int falha, const std::string& nome) {
    const std::string v = nome + "_v", i = nome + "_i", l = nome + "_l", s = nome + "_s";
    db.exec("create table " + v + " (id integer primary key, nome varchar(20)); create table " + i + " (venda integer references " +
            v + ", n integer, valor numeric(10,2), primary key (venda, n)); create sequence " + s + "; create table " + l +
            " (id integer primary key, nome text)");
    const std::string insereVenda = "insert into " + v + " (id, nome) values (:ID, :NOME)";
    const std::string insereItem = "insert into " + i + " (venda, n, valor) values (:VENDA, :N, :VALOR)";
    const std::string insereConsulta = "insert into " + l + " (id, nome) values (nextval('" + s + "'), :NOME)";
    const auto linha = [&](const std::string& sql, const Params& p) {
        if (emBlocos) db.sendRow(sql, p);
        else db.execute(sql, p);
    };
    // Readied before the first unit, as the sales do.
    if (emBlocos) {
        db.prepareRow(insereVenda);
        db.prepareRow(insereItem);
    }
    Unidades out;
    long long refusedAt = 0;
    try {
        for (int u = 1; u <= quantas; ++u) {
            if (emBlocos) db.beginUnit();
            else db.startTransaction();
            linha(insereVenda, {{"ID", u}, {"NOME", "venda " + std::to_string(u)}});
            // A lookup's query inside the unit: the unit stays whole.
            if (u % 13 == 0) EXPECT_EQ(db.query("select 1 as um").first().at(0).asInt(), 1);
            const int itens = u % 4 + 1;
            for (int n = 1; n <= itens; ++n) linha(insereItem, {{"VENDA", u}, {"N", n}, {"VALOR", n * 1.25}});
            // The refused row: the unit's first item again.
            if (u == falha) {
                linha(insereItem, {{"VENDA", u}, {"N", 1}, {"VALOR", 0.0}});
                refusedAt = db.sent();
            }
            if (u % 7 == 0) {
                if (emBlocos) db.send(insereConsulta, {{"NOME", "consulta " + std::to_string(u)}});
                else db.execute(insereConsulta, {{"NOME", "consulta " + std::to_string(u)}});
            }
            if (emBlocos) db.endUnit();
            else db.commit();
        }
        db.sync();
    } catch (const DbError& e) {
        out.error = e.what();
        out.sqlState = e.sqlState();
        out.statement = e.statement() != 0 && e.statement() == refusedAt ? 1 : 0;
        if (emBlocos) db.endUnit();
        db.rollback();
    }
    EXPECT_TRUE(db.autoCommit());
    for (const Row r : db.query("select id, nome from " + v + " order by id"))
        out.vendas.push_back(r.at(0).asText() + "|" + r.at(1).asText());
    for (const Row r : db.query("select venda, n, valor from " + i + " order by venda, n"))
        out.itens.push_back(r.at(0).asText() + "|" + r.at(1).asText() + "|" + r.at(2).asText());
    for (const Row r : db.query("select id, nome from " + l + " order by id"))
        out.consultas.push_back(r.at(0).asText() + "|" + r.at(1).asText());
    const ResultSet seq = db.query("select last_value, is_called from " + s);
    out.sequencia = seq.first().at(0).asText() + "|" + seq.first().at(1).asText();
    return out;
}

}  // namespace

// A block holds 50 units and goes on its way while the next is built: a
// refusal in the first unit, inside a block with the next one sent behind
// it, at a block's last and next unit, in a unit with a query between its
// rows, and in the last block, found at the final wait.
TEST_F(PipelinedWritesTest, UnitsInBlocksLeaveWhatEachUnitInATransactionOfItsOwnLeaves) {
    const struct {
        int unidades, falha;
    } casos[] = {{130, 0}, {30, 1}, {130, 20}, {130, 50}, {130, 51}, {130, 52}, {160, 140}, {130, 129}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.unidades) + " units, refused in unit " + std::to_string(c.falha));
        const std::string nome = newName();
        const Unidades esperado = unidades(rowByRow, false, c.unidades, c.falha, nome);
        const Unidades visto = unidades(pipelined, true, c.unidades, c.falha, nome);
        EXPECT_EQ(visto.vendas, esperado.vendas);
        EXPECT_EQ(visto.itens, esperado.itens);
        EXPECT_EQ(visto.consultas, esperado.consultas);
        EXPECT_EQ(visto.sequencia, esperado.sequencia);
        EXPECT_EQ(visto.error, esperado.error);
        EXPECT_EQ(visto.sqlState, esperado.sqlState);
        // The refusal is its own row's, numbered as sent.
        EXPECT_EQ(visto.statement, c.falha ? 1 : 0);
        if (c.falha == 0) EXPECT_EQ(static_cast<int>(visto.vendas.size()), c.unidades);
    }
}

// Rows that are units of their own inside the caller's transaction, with a
// "commit work" every 100 rows (after which the server has no transaction
// and each row is stored on its own): several go together, and a refusal
// leaves what the row-by-row form leaves.
TEST_F(PipelinedWritesTest, RowsAloneInsideATransactionWithCommitWorkLeaveWhatRowByRowLeaves) {
    for (const int falha : {0, 1, 99, 150, 299}) {
        SCOPED_TRACE("refused at row " + std::to_string(falha));
        const std::string nome = newName();
        Outcome visto[2];
        for (int lado = 0; lado < 2; ++lado) {
            TargetConnection& db = lado == 0 ? rowByRow : pipelined;
            const long long taken = 1000000;
            const std::string t = table(db, taken, nome);
            const std::string insere = "insert into " + t + " (id, nome) values (:ID, :NOME)";
            try {
                db.startTransaction();
                for (int i = 1; i <= 300; ++i) {
                    const Params p{{"ID", i == falha ? taken : i}, {"NOME", "linha " + std::to_string(i)}};
                    if (lado == 0) db.execute(insere, p);
                    else db.sendRowAlone(insere, p);
                    if (i % 100 == 0) db.exec("commit work");
                }
                db.commit();
            } catch (const DbError& e) {
                visto[lado].error = e.what();
                visto[lado].sqlState = e.sqlState();
                db.rollback();
            }
            EXPECT_TRUE(db.autoCommit());
            visto[lado].ids = ids(db, t);
        }
        EXPECT_EQ(visto[1].ids, visto[0].ids);
        EXPECT_EQ(visto[1].error, visto[0].error);
        EXPECT_EQ(visto[1].sqlState, visto[0].sqlState);
    }
}
