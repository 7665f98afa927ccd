#include "data/DbError.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/OwnServers.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"
#include "migration/engine/Context.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace rd;

namespace {

// A cluster of this test's own, stopped and started again on the same port
// as a server restart does.
test::OwnCluster& cluster() {
    static test::OwnCluster c("lost");
    return c;
}

const std::string kFornecedores =
    "INSERT INTO T_FORNECEDOR VALUES (1, 'DROGAS ALFA LTDA', 'ALFA', NULL, NULL, NULL, NULL, NULL, NULL, "
    "'01310100', NULL, NULL, NULL, NULL, NULL, 'CENTRO', 'SÃO PAULO', 'SP');"
    "INSERT INTO T_FORNECEDOR VALUES (2, 'BETA', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, 'VILA', 'SANTOS', NULL);"
    "INSERT INTO T_FORNECEDOR VALUES (3, 'GAMA', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, 'CENTRO', 'SANTOS', NULL);"
    "INSERT INTO T_GRUPO VALUES (1, 'MATÉRIAS-PRIMAS');";

class LostConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = cluster().targetDatabase("rd_lost_" + std::to_string(++databases_));
        target.connect(settings);
        target.exec("set search_path = data; create table perdida (id integer primary key)");
    }
    void TearDown() override {
        // Whatever happened, the next test finds its server up.
        try {
            cluster().start();
        } catch (const std::exception&) {
        }
    }
    std::vector<long long> ids() {
        std::vector<long long> out;
        for (const Row& r : target.query("select id from data.perdida order by id")) out.push_back(r["id"].asInt());
        return out;
    }
    void insert(int id) { target.execute("insert into data.perdida values (:ID)", {{"ID", id}}); }

    ConnectionSettings settings;
    TargetConnection target;
    static int databases_;
};

int LostConnectionTest::databases_ = 0;

}  // namespace

// The server goes away in the middle of the suppliers: that area fails with
// the driver's message, the rows it committed stay, and once the server is
// back the next area and a second run of the suppliers go through.
TEST_F(LostConnectionTest, AnAreaFailsAndTheNextOnesSucceedOnceTheServerIsBack) {
    SourceConnection source;
    source.connect(test::freshSourceDatabase(kFornecedores));
    test::ScriptedUI ui;
    MigrationLog log(test::tempDir("lost") + "/InfoMigracao.log");
    Options options = Options::defaults();
    Context ctx{target, source, ui, log, options};
    ui.answers = {true};
    ASSERT_TRUE(MigrationControl(target, ui).PrepararBancoDestino());
    ui.messages.clear();

    ui.onProgress = [&](const ProgressState& s) {
        if (s.title == "Migrar Fornecedor" && s.current == 1 && s.percent > 0) cluster().stop();
    };
    MigrarFornecedores(ctx);
    ui.onProgress = nullptr;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO MIGRAR FORNECEDOR: ", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(std::to_string(settings.port)), std::string::npos) << ui.messages[0];
    EXPECT_EQ(log.lines().at(log.lines().size() - 2), "Erro ao executar");
    EXPECT_TRUE(target.autoCommit());

    cluster().start();
    ui.messages.clear();
    MigrarGrupos(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(log.lines().at(log.lines().size() - 2), "Grupos Encontrados: 1 | Gravados: 1");
    // The first supplier was committed before the server went away.
    EXPECT_EQ(target.query("select codigofornecedor from data.fornecedor").rowCount(), 1u);

    target.execute("delete from data.fornecedor");
    MigrarFornecedores(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(log.lines().at(log.lines().size() - 2), "Fornecedores Encontrados: 3 | Gravados: 3");
    EXPECT_EQ(target.query("select codigofornecedor from data.fornecedor").rowCount(), 3u);
}

// A transaction open when the session was lost is gone with it: the next
// statement fails instead of going on without it, the connection counts no
// transaction, and the one after that opens a new session.
TEST_F(LostConnectionTest, ATransactionLostWithItsSessionIsNotPretendedOpen) {
    target.startTransaction();
    insert(1);
    cluster().stop();
    cluster().start();
    EXPECT_THROW(insert(2), DbError);
    EXPECT_TRUE(target.autoCommit());
    insert(3);
    EXPECT_EQ(ids(), (std::vector<long long>{3}));

    // Outside a transaction nothing is lost: the statement itself reopens the session.
    cluster().stop();
    cluster().start();
    insert(4);
    const std::string send = "insert into data.perdida values (:ID)";
    cluster().stop();
    cluster().start();
    target.send(send, {{"ID", 5}});
    target.sync();

    // Sent ones still waiting for their answer may have reached the lost
    // session: they fail and are not sent again.
    target.send(send, {{"ID", 6}});
    cluster().stop();
    cluster().start();
    target.send(send, {{"ID", 7}});
    EXPECT_THROW(target.sync(), DbError);
    EXPECT_TRUE(target.autoCommit());
    target.sync();

    // While the server is down every statement fails with the driver's word.
    cluster().stop();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            insert(8);
            ADD_FAILURE() << "no server to take it";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(settings.port)), std::string::npos) << e.what();
        }
    }
    cluster().start();
    insert(9);
    EXPECT_EQ(ids(), (std::vector<long long>{3, 4, 5, 9}));
}

// The rollback after a failure finds the connection gone: the person sees
// the failure, the log entry keeps "Erro ao executar" and tells of the
// rollback after it.
TEST_F(LostConnectionTest, AFailingRollbackIsLoggedNotShown) {
    SourceConnection source;
    test::ScriptedUI ui;
    std::string dir = test::tempDir("lost-rollback");
    MigrationLog log(dir + "/InfoMigracao.log");
    Options options = Options::defaults();
    Context ctx{target, source, ui, log, options};
    log.IniciarLog();
    bool ok = runGuarded(ctx, "Migrar Teste", "ERRO AO MIGRAR TESTE !\r", [&] {
        target.startTransaction();
        insert(1);
        cluster().stop();
        throw ConversionError("'x' não é uma data válida");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"ERRO AO MIGRAR TESTE !\r'x' não é uma data válida"}));
    log.FinalizarLog();
    MigrationLog saved(log.path());
    saved.CarregarLog();
    const auto& lines = saved.lines();
    auto at = std::find(lines.begin(), lines.end(), "Funcionalidade: Migrar Teste");
    ASSERT_NE(at, lines.end());
    ASSERT_GE(lines.end() - at, 4);
    EXPECT_EQ(at[1], "Erro ao executar");
    EXPECT_EQ(at[2].rfind("Falha ao desfazer a transação: ", 0), 0u) << at[2];
    EXPECT_EQ(at[2].find('\n'), std::string::npos);
    EXPECT_EQ(at[3], "");
    EXPECT_TRUE(target.autoCommit());

    cluster().start();
    EXPECT_TRUE(ids().empty());
}

// ExecutarComando reports and swallows whatever fails, the lost session
// included, and leaves the connection in auto-commit mode.
TEST_F(LostConnectionTest, ExecutarComandoSwallowsALostSession) {
    test::ScriptedUI ui;
    MigrationControl control(target, ui);
    target.startTransaction();
    insert(1);
    cluster().stop();
    control.ExecutarComando("insert into data.perdida values (2)");
    control.ExecutarComando("insert into data.perdida values (3)");
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const std::string& m : ui.messages) EXPECT_EQ(m.rfind("ERRO AO EXECUTAR QUERY!\r", 0), 0u) << m;
    EXPECT_TRUE(target.autoCommit());
    cluster().start();
    control.ExecutarComando("insert into data.perdida values (4)");
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ids(), (std::vector<long long>{4}));
}

// The server ends the session while this side is idle (an administrator, an
// idle timeout): the next statement finds it gone before it is sent. Outside
// a transaction the statement goes on in a new session, pipelined or not;
// inside one it fails, for the transaction's rows went with the session.
TEST_F(LostConnectionTest, ASessionEndedWhileIdleIsFoundBeforeTheNextStatement) {
    TargetConnection admin;
    admin.connect(settings);
    const auto encerrar = [&] {
        const long long pid = target.query("select pg_backend_pid() as pid").first()["pid"].asInt();
        admin.query("select pg_terminate_backend(:PID) as ok", {{"PID", pid}});
        for (int i = 0; i < 200; ++i) {
            if (admin.query("select count(*) as n from pg_stat_activity where pid = :PID", {{"PID", pid}})
                    .first()["n"]
                    .asInt() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    const std::string send = "insert into data.perdida values (:ID)";
    target.send(send, {{"ID", 1}});
    target.sync();
    encerrar();
    target.send(send, {{"ID", 2}});
    target.sync();
    encerrar();
    insert(3);

    target.startTransaction();
    insert(4);
    encerrar();
    EXPECT_THROW(insert(5), DbError);
    EXPECT_TRUE(target.autoCommit());
    insert(6);

    target.startTransaction();
    target.send(send, {{"ID", 7}});
    target.sync();
    encerrar();
    EXPECT_THROW(target.send(send, {{"ID", 8}}), DbError);
    EXPECT_TRUE(target.autoCommit());
    target.sync();
    EXPECT_EQ(ids(), (std::vector<long long>{1, 2, 3, 6}));
}
