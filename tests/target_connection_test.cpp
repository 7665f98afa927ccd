#include "data/DbError.h"
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rd;

namespace {

class TargetConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = test::freshTargetDatabase("CREATE TABLE t (id integer PRIMARY KEY, nome varchar(20), valor numeric(15,4), dia date, momento timestamp, ativo boolean);");
        db.connect(settings);
        db.exec("set search_path = data");
    }
    long long count() { return db.query("select count(*) as n from t").first()["N"].asInt(); }

    ConnectionSettings settings;
    TargetConnection db;
};

}  // namespace

// A migration that starts a transaction, commits after its first row and
// fails at its fifth keeps rows one to four: after the first commit every
// statement commits on its own and the rollback finds nothing to undo.
TEST_F(TargetConnectionTest, FirstCommitEndsTheExplicitTransaction) {
    db.startTransaction();
    EXPECT_FALSE(db.autoCommit());
    try {
        for (int i = 1; i <= 5; ++i) {
            db.execute("insert into t (id, nome) values (:ID, :NOME)", {{"ID", i == 5 ? 1 : i}, {"NOME", "x"}});
            db.commit();
        }
        FAIL() << "the duplicate key must be refused";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), "23505");
        db.rollback();
    }
    EXPECT_TRUE(db.autoCommit());
    EXPECT_EQ(count(), 4);
}

TEST_F(TargetConnectionTest, RollbackUndoesAnOpenTransactionAndJoinsNested) {
    db.startTransaction();
    db.execute("insert into t (id) values (:ID)", {{"ID", 1}});
    db.startTransaction();  // joins
    db.execute("insert into t (id) values (:ID)", {{"ID", 2}});
    db.rollback();
    EXPECT_EQ(count(), 0);
    // In auto-commit mode commit and rollback do nothing.
    db.execute("insert into t (id) values (:ID)", {{"ID", 3}});
    db.rollback();
    db.commit();
    EXPECT_EQ(count(), 1);
}

// The connection works in read committed even where the database's own
// default is another level, in its explicit transactions and outside them.
TEST_F(TargetConnectionTest, ReadCommittedWhateverTheDatabaseDefault) {
    db.exec("ALTER DATABASE \"" + settings.database + "\" SET default_transaction_isolation = 'serializable'");
    TargetConnection plain;
    plain.connect(settings);
    EXPECT_EQ(plain.query("show transaction_isolation").first().at(0).asText(), "read committed");
    plain.startTransaction();
    EXPECT_EQ(plain.query("show transaction_isolation").first().at(0).asText(), "read committed");
    plain.rollback();
}

// "commit work" commits at the server while this side still counts the
// transaction open; what follows commits row by row and the final rollback
// undoes nothing.
TEST_F(TargetConnectionTest, CommitWorkInsideAnExplicitTransaction) {
    db.startTransaction();
    db.execute("insert into t (id) values (:ID)", {{"ID", 1}});
    db.exec("commit work");
    EXPECT_FALSE(db.autoCommit());
    db.execute("insert into t (id) values (:ID)", {{"ID", 2}});
    db.rollback();
    EXPECT_TRUE(db.autoCommit());
    EXPECT_EQ(count(), 2);
    TargetConnection other;
    other.connect(settings);
    EXPECT_EQ(other.query("select count(*) as n from data.t").first()["n"].asInt(), 2);
}

// The server's dates and times in their every shape: fractions of a second
// to the millisecond (at most 999), years before Christ and past 9999, a
// zone, and the infinities, which read as no date.
TEST_F(TargetConnectionTest, DatesAndTimesAsTheServerWritesThem) {
    struct Caso {
        const char* sql;
        DateTime esperado;
    };
    for (const Caso& c : std::vector<Caso>{
             {"timestamp '2024-12-21 14:05:09'", {{2024, 12, 21}, 14, 5, 9, 0}},
             {"timestamp '2024-01-02 03:04:05.1234'", {{2024, 1, 2}, 3, 4, 5, 123}},
             {"timestamp '2024-01-02 03:04:05.0006'", {{2024, 1, 2}, 3, 4, 5, 1}},
             {"timestamp '2024-01-02 03:04:05.9996'", {{2024, 1, 2}, 3, 4, 5, 999}},
             {"timestamp '0044-03-15 12:00:00 BC'", {{44, 3, 15}, 12, 0, 0, 0}},
             {"timestamp '12024-06-30 23:59:59'", {{12024, 6, 30}, 23, 59, 59, 0}},
             {"timestamptz '2024-06-30 23:59:59.5+00'", {{2024, 6, 30}, 23, 59, 59, 500}},
             {"timestamp 'infinity'", {}},
             {"timestamp '-infinity'", {}},
         }) {
        db.exec("set timezone = 'UTC'");
        const Value v = db.query(std::string("select ") + c.sql + " as m").first()["m"];
        EXPECT_EQ(v.asDateTime(), c.esperado) << c.sql << " " << v.asText();
    }
    struct CasoData {
        const char* sql;
        Date esperado;
    };
    for (const CasoData& c : std::vector<CasoData>{{"date '2024-02-29'", {2024, 2, 29}},
                                                   {"date '0001-01-01 BC'", {1, 1, 1}},
                                                   {"date 'infinity'", {}}}) {
        const Value v = db.query(std::string("select ") + c.sql + " as d").first()["d"];
        EXPECT_EQ(v.asDate(), c.esperado) << c.sql;
    }
}

TEST_F(TargetConnectionTest, TypedValuesNullsAndAccentsRoundTrip) {
    db.execute("insert into t values (:ID, :NOME, :VALOR, :DIA, :MOMENTO, :ATIVO)",
               {{"ID", 7}, {"NOME", "Ação Çé ü"}, {"VALOR", 2.5}, {"DIA", Date{2024, 12, 21}},
                {"MOMENTO", DateTime{{2024, 12, 21}, 14, 5, 9}}, {"ATIVO", true}});
    db.execute("insert into t values (:ID, :NOME, :VALOR, :DIA, :MOMENTO, :ATIVO)",
               Params::positional({8, Value(), Value(), Value(), Value(), Value()}));
    ResultSet rs = db.query("select * from t where id = :ID or id = :ID + 1 order by id", {{"id", 7}});
    ASSERT_EQ(rs.rowCount(), 2u);
    Row a = rs.row(0), b = rs.row(1);
    EXPECT_EQ(a["Nome"].asText(), "Ação Çé ü");
    EXPECT_EQ(a["VALOR"].asText(), "2,5");
    EXPECT_EQ(a["dia"].asText(), "21/12/2024");
    EXPECT_EQ(a["momento"].asText(), "21/12/2024 14:05:09");
    EXPECT_TRUE(a["ativo"].asBool());
    for (const char* c : {"nome", "valor", "dia", "momento", "ativo"}) EXPECT_TRUE(b[c].isNull()) << c;
    EXPECT_EQ(b["nome"].asText(), "");
    EXPECT_EQ(b["valor"].asInt(), 0);
    EXPECT_THROW(a["missing"], DbError);
}

TEST_F(TargetConnectionTest, ParameterMarkersInsideLiteralsAndCastsAreText) {
    ResultSet rs = db.query("select ':X' as a, '1'::integer as b, :X::varchar as c -- :Y\n", {{"X", "v"}});
    EXPECT_EQ(rs.first()["a"].asText(), ":X");
    EXPECT_EQ(rs.first()["b"].asInt(), 1);
    EXPECT_EQ(rs.first()["c"].asText(), "v");
    EXPECT_THROW(db.query("select :X as a"), DbError);  // no value given
}

TEST_F(TargetConnectionTest, AffectedRowsAndServerMessages) {
    for (int i = 1; i <= 3; ++i) db.execute("insert into t (id) values (:ID)", {{"ID", i}});
    EXPECT_EQ(db.execute("update t set nome = :N where id > :ID", {{"N", "a"}, {"ID", 1}}), 2);
    try {
        db.execute("insert into t (id) values (:ID)", {{"ID", 1}});
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("t_pkey"), std::string::npos) << e.what();
    }
    // A text cut to the column width by the caller is stored as is; a longer one is refused.
    EXPECT_THROW(db.execute("update t set nome = :N", {{"N", std::string(21, 'x')}}), DbError);
}

TEST_F(TargetConnectionTest, StatementOnAClosedConnectionOpensItFirst) {
    TargetConnection fresh;
    EXPECT_FALSE(fresh.connected());
    // Default settings (localhost:5432, no database) are what a closed connection holds.
    TargetConnection c;
    c.connect(settings);
    c.disconnect();
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(c.query("select 1 as um").first()["um"].asInt(), 1);
    EXPECT_TRUE(c.connected());
}

TEST_F(TargetConnectionTest, ExecutarComandoReportsAndSwallowsAFailure) {
    test::ScriptedUI ui;
    MigrationControl control(db, ui);
    control.ExecutarComando("insert into t (id) values (1)");
    control.ExecutarComando("insert into t (id) values (1)");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO EXECUTAR QUERY!\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("t_pkey"), std::string::npos);
    EXPECT_TRUE(db.autoCommit());
    EXPECT_EQ(count(), 1);
}

TEST(TargetConnectionRefused, ConnectFailureCarriesTheDriverMessage) {
    ConnectionSettings s = test::postgresServer();
    s.database = "farmácia_ação_inexistente";
    TargetConnection c;
    try {
        c.connect(s);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("\"farmácia_ação_inexistente\""), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.connected());
}

// A table changed under a cached plan: the statement is prepared again and
// the old prepared statement does not linger in the session.
TEST_F(TargetConnectionTest, APlanPreparedAgainReplacesTheOldOne) {
    db.execute("insert into t (id, nome) values (:ID, :NOME)", {{"ID", 1}, {"NOME", "a"}});
    const std::string select = "select * from t where id = :ID";
    EXPECT_EQ(db.query(select, {{"ID", 1}}).first()["nome"].asText(), "a");
    TargetConnection other;
    other.connect(settings);
    other.exec("alter table data.t add column extra integer default 7");
    ResultSet rs = db.query(select, {{"ID", 1}});
    EXPECT_EQ(rs.first()["extra"].asInt(), 7);
    ResultSet left = db.query("select count(*) as n from pg_prepared_statements where statement like :TEXTO",
                              {{"TEXTO", "select * from t where id = %"}});
    EXPECT_EQ(left.first()["n"].asInt(), 1);
}

// The rows the connection says it stored are those the table keeps, however
// they were sent and however their transaction ended.
TEST_F(TargetConnectionTest, StoredRowsAreThoseWhoseTransactionCommitted) {
    const std::string insert = "insert into t (id, nome) values (:ID, 'x')";
    int next = 100;
    struct Caso {
        const char* what;
        std::function<void()> run;
        long long stored;  // rows the case leaves changed
    };
    const Caso casos[] = {
        {"waiting statements in auto-commit", [&] {
             db.execute(insert, {{"ID", next++}});
             db.execute(insert, {{"ID", next++}});
             db.query("select * from t");
         }, 2},
        {"an update of every row, then a delete of one", [&] {
             db.execute("update t set nome = 'y' where id >= 100");
             db.execute("delete from t where id = 100");
         }, 3},
        {"a transaction rolled back", [&] {
             db.startTransaction();
             db.execute(insert, {{"ID", next++}});
             db.send(insert, {{"ID", next++}});
             db.rollback();
         }, 0},
        {"a transaction committed, and commit work inside one", [&] {
             db.startTransaction();
             db.send(insert, {{"ID", next++}});
             db.exec("commit work");
             db.execute(insert, {{"ID", next++}});
             db.commit();
         }, 2},
        {"pipelined in auto-commit, the third refused", [&] {
             db.send(insert, {{"ID", next++}});
             db.send(insert, {{"ID", next++}});
             db.send(insert, {{"ID", 101}});
             db.send(insert, {{"ID", next++}});
             EXPECT_THROW(db.sync(), DbError);
         }, 2},
        {"pipelined in a transaction, the second refused", [&] {
             db.startTransaction();
             db.send(insert, {{"ID", next++}});
             db.send(insert, {{"ID", 101}});
             EXPECT_THROW(db.sync(), DbError);
             db.rollback();
         }, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.what);
        const long long antes = db.stats().rowsStored;
        c.run();
        EXPECT_EQ(db.stats().rowsStored - antes, c.stored);
    }
    // 101 (100 deleted), the two committed, the two before the refusal.
    EXPECT_EQ(count(), 5);
}
