#include "data/DbError.h"
#include "data/TargetConnection.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>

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
