// A server lost in the middle of an area, in a whole run: the area fails with
// the server's word, the run goes on and the next area says plainly that it
// cannot reach the server, the log is saved, and once the server is back a
// second run completes without writing any row twice.
#include "harness/OwnServers.h"

#include "Generator.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace rd;

namespace {

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The text after "Funcionalidade: <name>" in the last block that has it.
std::string entry(const std::vector<std::string>& lines, const std::string& name) {
    auto at = std::find(lines.rbegin(), lines.rend(), "Funcionalidade: " + name);
    if (at == lines.rend() || at == lines.rbegin()) return "(no entry)";
    return *(at - 1);
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string findMessage(const std::vector<std::string>& messages, const std::string& prefix) {
    for (const std::string& m : messages)
        if (startsWith(m, prefix)) return m;
    return "";
}

// A small generated shop, made once for the whole file.
struct Shop {
    ConnectionSettings file;
    bench::Shop rows;
};

Shop makeShop(double scale) {
        Shop out;
        std::string user = test::environment("REDODERIVI_TEST_FBUSER");
        out.file = {"embedded", 0, test::tempDir("perdido-loja") + "/loja.fdb", user.empty() ? "SYSDBA" : user,
                    test::environment("REDODERIVI_TEST_FBPASSWORD")};
        out.rows = bench::generateShop(out.file, {scale, 15}, RD_BENCH_FIXTURES);
        return out;
}

const Shop& shop() {
    static const Shop s = makeShop(0.06);
    return s;
}

// With more client rows than the client library takes in ahead of the walk.
const Shop& largerShop() {
    static const Shop s = makeShop(0.4);
    return s;
}

Options doctorsAndClients() {
    Options o = Options::defaults();
    o.setChecked("cb_Medico", true);
    o.setChecked("cb_Cliente", true);
    return o;
}

class LostServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        workDir = test::tempDir("perdido");
        logPath = workDir + "/InfoMigracao.log";
    }
    long long scalar(TargetConnection& t, const std::string& sql) { return t.query(sql).first().at(0).asInt(); }

    // Every person the source holds is in the target once.
    void expectPeopleOnce(TargetConnection& t, const Shop& from = shop()) {
        const bench::Shop& s = from.rows;
        EXPECT_EQ(scalar(t, "select count(*) from data.medico"), s.expectedWritten.at("cb_Medico"));
        EXPECT_EQ(scalar(t, "select count(distinct codigomedico) from data.medico"), s.expectedWritten.at("cb_Medico"));
        EXPECT_EQ(scalar(t, "select count(*) from data.cliente"), s.expectedWritten.at("cb_Cliente"));
        EXPECT_EQ(scalar(t, "select count(distinct codigocliente) from data.cliente"), s.expectedWritten.at("cb_Cliente"));
        EXPECT_EQ(scalar(t, "select count(*) from data.paciente"), s.expectedWritten.at("cb_Cliente/pacientes"));
        // The links of a doctor skipped as existing are not written again either.
        EXPECT_EQ(scalar(t, "select count(*) from (select codigomedico, codigoespecialidade from data.especialidademedico "
                            "group by 1, 2 having count(*) > 1) d"),
                  0);
    }

    std::string workDir, logPath;
};

}  // namespace

TEST_F(LostServerTest, TargetStoppedDuringDoctorsAndStartedAgain) {
    test::OwnCluster cluster("faults-alvo");
    ConnectionSettings targetDb = cluster.targetDatabase("rd_perdido");
    SourceConnection source;
    source.connect(shop().file);
    TargetConnection target;
    target.connect(targetDb);
    test::ScriptedUI ui;
    MigrationLog log(logPath);
    log.CarregarLog();
    Engine engine(target, source, ui, log);

    ui.answers = {true};  // the first clean-up
    bool stopped = false;
    ui.onProgress = [&](const ProgressState& p) {
        if (!stopped && p.title == "Importar Médicos" && p.current == 40) {
            cluster.stop();
            stopped = true;
        }
    };
    Options options = doctorsAndClients();
    EXPECT_EQ(engine.btnIniciarClick(options), 2);
    ui.onProgress = nullptr;
    ASSERT_TRUE(stopped);

    // The doctors tell of the server going away, naming it and its port;
    // the clients, which meet it still down, fail in the log only: one box.
    std::string doctors = findMessage(ui.messages, "Erro ao migrar medicos !\r");
    ASSERT_NE(doctors, "") << ::testing::PrintToString(ui.messages);
    EXPECT_NE(doctors.find("A conexão com o banco de destino (PostgreSQL) foi perdida.\rServidor: "), std::string::npos)
        << doctors;
    EXPECT_NE(doctors.find("Porta: " + std::to_string(cluster.port())), std::string::npos) << doctors;
    EXPECT_EQ(findMessage(ui.messages, "ERRO AO EXECUTAR 'Importar Cliente' !\r"), "") << ::testing::PrintToString(ui.messages);
    EXPECT_EQ(ui.messages.size(), 2u) << ::testing::PrintToString(ui.messages);
    EXPECT_EQ(ui.messages.back(), "Processo concluído");
    EXPECT_TRUE(ui.mainWindowEnabled);
    EXPECT_FALSE(ui.progressVisible);

    // The block reached the file, each area with its failure.
    std::vector<std::string> saved = fileLines(logPath);
    for (const char* name : {"Migrar Medicos", "Importar Cliente"})
        EXPECT_TRUE(startsWith(entry(saved, name), "Erro ao executar")) << name << ": " << entry(saved, name);
    ASSERT_GE(saved.size(), 4u);
    EXPECT_TRUE(startsWith(saved[saved.size() - 4], "Fim:    "));

    // Back up: the same connection objects, a second press.
    cluster.start();
    ui.messages.clear();
    options = doctorsAndClients();
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << ::testing::PrintToString(ui.messages);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Processo concluído"});
    expectPeopleOnce(target);
    saved = fileLines(logPath);
    EXPECT_EQ(entry(saved, "Migrar Medico"), "Medicos Encontrados: " +
                                                 std::to_string(shop().rows.expectedWritten.at("cb_Medico")) + " | Gravados: " +
                                                 std::to_string(shop().rows.expectedWritten.at("cb_Medico")));
}

// The source server serves every test of the machine and stays up; the test
// reaches it through a route of its own and cuts that, which the tool cannot
// tell from the server going away. (Deleting the tool's attachment from
// MON$ATTACHMENTS does not do: rows of an open cursor are still handed out.)
TEST_F(LostServerTest, SourceCutDuringClientsAndOpenedAgain) {
    ConnectionSettings sourceDb = test::overServer(largerShop().file);
    if (sourceDb.host.empty()) GTEST_SKIP() << "no Firebird server to reach through a route";
    test::CuttableRoute route(sourceDb.host, sourceDb.port ? sourceDb.port : 3050);
    sourceDb.host = "127.0.0.1";
    sourceDb.port = route.port();
    SourceConnection source;
    source.connect(sourceDb);
    TargetConnection target;
    target.connect(test::freshTargetDatabase());
    test::ScriptedUI ui;
    MigrationLog log(logPath);
    log.CarregarLog();
    Engine engine(target, source, ui, log);

    ui.answers = {true};
    bool cut = false;
    ui.onProgress = [&](const ProgressState& p) {
        if (!cut && p.title == "Importar Clientes" && p.current == 100) {
            route.cut();
            cut = true;
        }
    };
    Options options = doctorsAndClients();
    options.setChecked("cb_formafarmaceutica", true);
    int failures = engine.btnIniciarClick(options);
    EXPECT_GE(failures, 2) << ::testing::PrintToString(ui.messages);
    ui.onProgress = nullptr;
    ASSERT_TRUE(cut);

    std::string clients = findMessage(ui.messages, "Erro ao importar clientes!\r");
    ASSERT_NE(clients, "") << ::testing::PrintToString(ui.messages);
    EXPECT_NE(clients.find("A conexão com o banco de origem (Firebird) foi perdida.\rServidor: "), std::string::npos)
        << clients;
    // The patients, under the same option, and the forms after them meet
    // the source still cut: they fail in the log only, with no box of their own.
    for (const char* prefix : {"Erro ao importar pacientes!\r", "ERRO AO MIGRAR FORMA FARMACEUTICA: ",
                               "ERRO AO EXECUTAR 'Importar Cliente' !\r"})
        EXPECT_EQ(findMessage(ui.messages, prefix), "") << prefix << ::testing::PrintToString(ui.messages);
    EXPECT_EQ(ui.messages.size(), 2u) << ::testing::PrintToString(ui.messages);
    EXPECT_EQ(ui.messages.back(), "Processo concluído");
    EXPECT_TRUE(ui.mainWindowEnabled);
    std::vector<std::string> saved = fileLines(logPath);
    for (const char* name : {"Migrar Clientes", "Migrar Forma Farmaceutica"})
        EXPECT_TRUE(startsWith(entry(saved, name), "Erro ao executar")) << name << ": " << entry(saved, name);
    ASSERT_GE(saved.size(), 4u);
    EXPECT_TRUE(startsWith(saved[saved.size() - 4], "Fim:    "));
    // The doctors before the cut are whole, the clients walked before it stay.
    EXPECT_EQ(scalar(target, "select count(*) from data.medico"), largerShop().rows.expectedWritten.at("cb_Medico"));
    EXPECT_GE(scalar(target, "select count(*) from data.cliente"), 99);

    route.restore();

    ui.messages.clear();
    options = doctorsAndClients();
    options.setChecked("cb_formafarmaceutica", true);
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << ::testing::PrintToString(ui.messages);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Processo concluído"});
    expectPeopleOnce(target, largerShop());
    EXPECT_EQ(scalar(target, "select count(*) from data.formafarmaceutica where id_forma_farmaceutica is not null"),
              largerShop().rows.expectedWritten.at("cb_formafarmaceutica"));
}
