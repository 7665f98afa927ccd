// A generated shop through every built area: the counts the generator
// expects, and nothing left open on either server afterwards, as the
// servers themselves see it.
#include "faults/OwnServers.h"

#include "Generator.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RunTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

using namespace rd;

namespace {

long long scalar(TargetConnection& t, const std::string& sql, const Params& p = {}) {
    return t.query(sql, p).first().at(0).asInt();
}

bool built(const RunRow& row) {
    for (const RoutineRef& r : row.routines)
        if (!r.fn) return false;
    return true;
}

}  // namespace

TEST(Load, EveryBuiltAreaInOneRunLeavesNothingOpen) {
    std::string user = test::environment("REDODERIVI_TEST_FBUSER");
    ConnectionSettings file{"embedded", 0, test::tempDir("carga") + "/loja.fdb", user.empty() ? "SYSDBA" : user,
                            test::environment("REDODERIVI_TEST_FBPASSWORD")};
    bench::Shop shop = bench::generateShop(file, {0.2, 3}, RD_BENCH_FIXTURES, RD_BENCH_DDL);
    ConnectionSettings sourceDb = test::overServer(file);
    const bool overServer = !sourceDb.host.empty();
    if (!overServer) sourceDb = file;

    ConnectionSettings targetDb = test::freshTargetDatabase();
    SourceConnection source;
    source.connect(sourceDb);
    TargetConnection target;
    target.connect(targetDb);
    test::ScriptedUI ui;
    const std::string workDir = test::tempDir("carga-trabalho");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(workDir);
    MigrationLog log(workDir + "/InfoMigracao.log");
    log.CarregarLog();
    Engine engine(target, source, ui, log);

    // The groups and the forms that later areas look up come in a run of
    // their own, as a technician does it; then every other built area.
    Options options = Options::defaults();
    options.setChecked("cb_Grupo", true);
    options.setChecked("cb_formafarmaceutica", true);
    ui.answers = {true};
    ASSERT_EQ(engine.btnIniciarClick(options), 0) << ::testing::PrintToString(ui.messages);

    options = Options::defaults();
    options.setText("ed_ClienteFim", "999999999");
    std::set<std::string> areas;
    for (const RunRow& row : runTable()) {
        const std::string o = row.option;
        // The finished products' statement is written for another server.
        if (!built(row) || o == "cb_Grupo" || o == "cb_formafarmaceutica" || o == "cb_Acabado") continue;
        options.setChecked(o, true);
        areas.insert(o);
    }
    engine.cb_ProdutoClick(options);
    engine.cb_FormulaPadraoClick(options);
    ui.messages.clear();
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << ::testing::PrintToString(ui.messages);
    std::filesystem::current_path(previous);

    const std::pair<const char*, const char*> expected[] = {
        {"grupo where setorfc is not null and tipogrupo = 0", "cb_Grupo"},
        {"fornecedor", "cb_Fornecedor"},
        {"produto", "cb_Produto"},
        {"medico", "cb_Medico"},
        {"cliente", "cb_Cliente"},
        {"paciente", "cb_Cliente/pacientes"},
        {"formafarmaceutica where id_forma_farmaceutica is not null", "cb_formafarmaceutica"},
        {"convenio", "cb_Convenio"},
        {"cliente_endereco_entrega", "cb_enderecoEntregaCliente"},
    };
    for (const auto& [table, key] : expected) {
        long long want = shop.expectedWritten.at(key);
        // The four fixed groups are counted with the source's.
        if (std::string(key) == "cb_Grupo") want -= 4;
        EXPECT_EQ(scalar(target, std::string("select count(*) from data.") + table), want) << table;
    }
    if (areas.count("cb_FormulaPadrao")) EXPECT_GT(scalar(target, "select count(*) from data.formulapadrao"), 0);
    if (areas.count("cb_Lote")) EXPECT_GT(scalar(target, "select count(*) from data.lote"), 0);

    // The target: no session of this database busy or inside a transaction,
    // and the tool's own session holds one prepared statement per distinct
    // text it ran, not one per row.
    {
        TargetConnection monitor;
        monitor.connect(targetDb);
        ResultSet busy = monitor.query(
            "select pid, state, query from pg_stat_activity where datname = current_database() "
            "and pid <> pg_backend_pid() and state <> 'idle'");
        EXPECT_EQ(busy.rowCount(), 0u) << busy.rowCount() << " busy, first: "
                                       << (busy.empty() ? "" : busy.first().at(2).asText());
        EXPECT_EQ(scalar(monitor, "select count(*) from pg_stat_activity where datname = current_database() "
                                  "and pid <> pg_backend_pid()"),
                  1);
    }
    const long long prepared = scalar(target, "select count(*) from pg_prepared_statements");
    const long long written = scalar(target, "select count(*) from data.cliente") +
                              scalar(target, "select count(*) from data.paciente");
    std::printf("%lld prepared statements after %lld people\n", prepared, written);
    EXPECT_LT(prepared, 300) << "prepared statements grow with the rows (" << written << " people written)";
    EXPECT_TRUE(target.autoCommit());

    // The source: the tool's attachment runs no statement and holds no
    // transaction once the run is over.
    if (overServer) {
        SourceConnection monitor;
        monitor.connect(sourceDb);
        std::vector<long long> tool = test::otherAttachments(monitor);
        ASSERT_EQ(tool.size(), 1u);
        Params id{{"ID", tool[0]}};
        EXPECT_EQ(monitor.query("select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = :ID and MON$STATE <> 0", id)
                      .first().at(0).asInt(), 0);
        EXPECT_EQ(monitor.query("select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = :ID", id)
                      .first().at(0).asInt(), 0);
    }
}
