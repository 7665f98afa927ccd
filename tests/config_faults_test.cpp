// Config.Ini as it is found in shops: missing, empty, half written, with
// letters in a port, a database that is not there, a wrong password. Each
// is run through the terminal front-end against the real servers: the
// program says what is wrong, does not crash, and never shows a password,
// neither on the terminal nor in any file it leaves in its folder.

#include "data/ConfigIni.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/Win1252.h"
#include "harness/Cli.h"
#include "harness/OwnServers.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"
#include "migration/engine/Startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// Distinctive enough that a leak cannot be a coincidence; quotes, percent
// signs and blanks as people put in passwords.
const std::string kSenhaOrigem = "S3nh4'Origem%Q";
const std::string kSenhaDestino = "S3nh4'Destino%W";
const std::string kSenhaCerta = "C3rt4 \"Destino\";=X";

const std::string kNaoConfigurado = "Arquivo Config.Ini precisa ser configurado!\n";
const std::string kNaoRealizada = "Conexão com Banco de Dados para Importação não realizada !\n";

using rd::test::CliRun;
using rd::test::contains;
using rd::test::runCli;

// Where a password shows in a file of the run's folder (the terminal's
// output included), "" when nowhere. The folder's own path, the program's
// name and the databases Config.Ini names (a failed connection's message
// names its database) are taken out first: a test server's password may be
// a plain word that they hold.
std::string whereShown(const CliRun& r, const std::string& password) {
    const rd::ConfigIni ini(r.dir + "/Config.Ini");
    const rd::ConfigSettings named = ini.exists() ? ini.read() : rd::ConfigSettings{};
    for (const auto& e : std::filesystem::directory_iterator(r.dir)) {
        if (e.path().filename() == "Config.Ini") continue;
        std::string text = rd::test::readFile(e.path().string());
        for (const std::string& banco : {named.origemBanco, named.destinoBanco})
            if (!banco.empty() && banco != password) text = rd::text::replaceAll(text, banco, "");
        text = rd::text::replaceAll(text, r.dir, "");
        text = rd::text::replaceAll(text, "redoderivi-cli", "");
        for (const std::string& form : {text, rd::win1252::toUtf8(text)})
            if (contains(form, password)) return e.path().filename().string();
    }
    return "";
}

struct Servers {
    rd::ConnectionSettings source, target;
};

std::string section(const std::string& name, const rd::ConnectionSettings& c, const std::string& port) {
    return "[" + name + "]\r\nHost=" + c.host + "\r\nBanco=" + c.database + "\r\nPorta=" + port + "\r\nUsuario=" +
           c.user + "\r\nSenha=" + c.password + "\r\n";
}

std::string configText(const Servers& s, const std::string& sourcePort, const std::string& targetPort) {
    return section("Origem", s.source, sourcePort) + "\r\n" + section("Destino", s.target, targetPort);
}
std::string configText(const Servers& s, const std::string& sourcePort = "") {
    return configText(s, sourcePort, std::to_string(s.target.port));
}

// The embedded source engine and the shared test cluster take any password;
// these are only there to be looked for.
Servers withPasswords(Servers s) {
    if (s.source.password.empty()) s.source.password = kSenhaOrigem;
    s.target.password = kSenhaDestino;
    return s;
}

const char* const kGrupo = "INSERT INTO T_GRUPO VALUES (1, 'MATERIA PRIMA');";
const char* const kGruposMigrados = "Funcionalidade: Migrar Grupos\nGrupos Encontrados: 1 | Gravados: 1\n";

// A PostgreSQL cluster of this test alone that asks one role for its
// password (the shared one trusts every local connection).
struct ClusterComSenha {
    static constexpr const char* kPapel = "rd_com_senha";
    rd::test::OwnCluster cluster{"config-faults"};
    rd::ConnectionSettings target;

    ClusterComSenha() {
        target = cluster.targetDatabase("rd_config_faults");
        rd::TargetConnection admin;
        admin.connect(cluster.server());
        admin.exec("CREATE ROLE " + std::string(kPapel) + " LOGIN SUPERUSER");
        admin.exec("ALTER ROLE " + std::string(kPapel) + " PASSWORD " + literal(kSenhaCerta));
        const std::string hba = admin.query("SHOW hba_file").first().at(0).asText();
        const std::string rules = rd::test::readFile(hba);
        std::ofstream(hba, std::ios::trunc) << "host all " << kPapel << " 127.0.0.1/32 scram-sha-256\n" << rules;
        admin.query("SELECT pg_reload_conf()");
        target.user = kPapel;
        target.password = kSenhaCerta;
    }
    // ALTER ROLE takes no bound parameter: the fixed test password as a quoted literal.
    static std::string literal(const std::string& s) { return "'" + rd::text::replaceAll(s, "'", "''") + "'"; }
};

}  // namespace

class ConfigFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servers = new Servers{rd::test::freshSourceDatabase(kGrupo), rd::test::freshTargetDatabase()};
    }
    static void TearDownTestSuite() {
        delete servers;
        delete comSenha;
    }
    static ClusterComSenha& clusterComSenha() {
        if (!comSenha) comSenha = new ClusterComSenha;
        return *comSenha;
    }

    struct Case {
        const char* what;
        std::optional<std::string> ini;  // no value: no file at all
        int status;
        std::vector<std::string> shown;  // parts of the standard output, in no order
    };

    // Runs one case and checks what every case must hold.
    CliRun check(const Case& c, const std::vector<std::string>& passwords) {
        SCOPED_TRACE(c.what);
        const std::string dir = rd::test::tempDir("config-faults");
        if (c.ini) std::ofstream(dir + "/Config.Ini", std::ios::binary) << *c.ini;
        CliRun r = runCli(dir, {"--config", dir + "/Config.Ini", "--answer", "yes", "cb_Grupo"});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_FALSE(contains(r.err, "Sanitizer") || contains(r.err, "terminate called")) << r.err;
        for (const std::string& part : c.shown) EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
        for (std::size_t k = 0; k < passwords.size(); ++k)
            EXPECT_EQ(whereShown(r, passwords[k]), "")
                << "password " << k << " is shown";
        return r;
    }

    static Servers* servers;
    static ClusterComSenha* comSenha;
};
Servers* ConfigFaults::servers = nullptr;
ClusterComSenha* ConfigFaults::comSenha = nullptr;

TEST_F(ConfigFaults, AFileThatIsNotCompleteIsReportedAndNothingConnects) {
    const Servers s = withPasswords(*servers);
    const std::string port = std::to_string(s.target.port);
    const std::string full = configText(s);
    const std::vector<Case> cases = {
        {"no file", std::nullopt, 2, {}},
        {"empty file", "", 2, {}},
        {"blank lines and a comment", "\r\n; Config.Ini\r\n\r\n", 2, {}},
        {"no [Destino]", section("Origem", s.source, ""), 2, {}},
        {"no [Origem]", section("Destino", s.target, port), 2, {}},
        {"sections under other names", section("Origem1", s.source, "") + section("Destino 1", s.target, port), 2, {}},
        {"keys before any section",
         "Host=" + s.source.host + "\r\nBanco=" + s.source.database + "\r\n" + section("Destino", s.target, port), 2,
         {}},
        {"empty target port", configText(s, "", ""), 2, {}},
        {"a target port of blanks", configText(s, "", "   "), 2, {}},
        {"empty target host",
         section("Origem", s.source, "") + "[Destino]\r\nHost=\r\nBanco=" + s.target.database + "\r\nPorta=" + port +
             "\r\nSenha=" + kSenhaDestino + "\r\n",
         2, {}},
        {"binary junk", std::string("\x00\xFF\xFE[\x01]=\r\n\xC3", 9) + full.substr(0, 20), 2, {}},
    };
    for (const Case& c : cases) {
        CliRun r = check(c, {kSenhaOrigem, kSenhaDestino});
        EXPECT_EQ(r.out, kNaoConfigurado) << c.what;
        EXPECT_TRUE(contains(r.err, c.ini ? "is incomplete" : "not found")) << c.what << "\n" << r.err;
        EXPECT_FALSE(contains(r.log(), "Inicio")) << c.what;  // no run was started
    }
}

TEST_F(ConfigFaults, PortsWithLettersAndMissingDatabasesAreReportedPlainly) {
    const Servers s = withPasswords(*servers);
    Servers noSource = s, noTarget = s, noRole = s;
    noSource.source.database = rd::test::tempDir("config-faults") + "/NAO EXISTE.FDB";
    noTarget.target.database = "rd_banco_que_nao_existe";
    noRole.target.user = "rd_usuario_que_nao_existe";
    const std::vector<Case> cases = {
        // The target port is converted before any attempt; the message names the setting.
        {"letters in the target port", configText(s, "", "54x2"), 2,
         {"Configuração Destino/Porta inválida: '54x2' não é um número inteiro válido"}},
        {"a target port with a decimal comma", configText(s, "", "5432,0"), 2, {"Destino/Porta", "'5432,0'"}},
        {"a target port beyond an integer", configText(s, "", "99999999999"), 2, {"Destino/Porta", "'99999999999'"}},
        {"a target port no server listens on", configText(s, "", "1"), 2, {kNaoRealizada}},
        {"a source file that does not exist", configText(noSource), 2, {kNaoRealizada, "NAO EXISTE.FDB"}},
        {"a target database that does not exist", configText(noTarget), 2, {kNaoRealizada, "rd_banco_que_nao_existe"}},
        {"a target user that does not exist", configText(noRole), 2, {kNaoRealizada, "rd_usuario_que_nao_existe"}},
    };
    for (const Case& c : cases) {
        CliRun r = check(c, {kSenhaOrigem, kSenhaDestino});
        EXPECT_FALSE(contains(r.out, kNaoConfigurado)) << c.what;
        EXPECT_FALSE(contains(r.log(), "Inicio")) << c.what;
    }
    // Letters in a port are no refused connection: nothing was tried.
    for (std::size_t k = 0; k < 3; ++k) {
        CliRun r = check(cases[k], {kSenhaOrigem, kSenhaDestino});
        EXPECT_FALSE(contains(r.out, kNaoRealizada)) << r.out;
    }
    // With the embedded source a password is not asked, and a run that goes
    // ahead shows it nowhere either.
    CliRun r = check({"the file as it should be", configText(s, "x"), 0, {kGruposMigrados}}, {kSenhaOrigem, kSenhaDestino});
    EXPECT_TRUE(contains(r.log(), "Migrar Grupos")) << r.log();
}

TEST_F(ConfigFaults, OverTheServerAWrongPasswordIsRefusedAndALetteredSourcePortIsZero) {
    Servers s = withPasswords(*servers);
    s.source = rd::test::overServer(s.source);
    if (s.source.host.empty()) GTEST_SKIP() << "no Firebird server (REDODERIVI_TEST_FBHOST unset)";
    const std::string rightSource = s.source.password;

    Servers wrong = s, empty = s, noFile = s;
    wrong.source.password = kSenhaOrigem;
    empty.source.password = "";
    noFile.source.database = "/tmp/rd-nao-existe/NAO EXISTE.FDB";
    const std::vector<std::string> senhas = {kSenhaOrigem, kSenhaDestino, rightSource};
    check({"a wrong source password", configText(wrong, "3050"), 2, {kNaoRealizada}}, senhas);
    check({"no source password", configText(empty, "3050"), 2, {kNaoRealizada}}, senhas);
    check({"a file the server does not have", configText(noFile, "3050"), 2, {kNaoRealizada, "NAO EXISTE.FDB"}},
          senhas);

    // A source port with letters becomes 0, the server's own port: the run
    // goes ahead, and its record shows no password either.
    CliRun r = check({"letters in the source port", configText(s, "3o5o"), 0, {kGruposMigrados}}, senhas);
    EXPECT_TRUE(contains(r.log(), "Migrar Grupos")) << r.log();
}

TEST_F(ConfigFaults, AWrongTargetPasswordIsRefusedAndTheRightOneIsShownNowhere) {
    const ClusterComSenha& alvo = clusterComSenha();
    Servers s = withPasswords(*servers);
    s.target = alvo.target;
    Servers wrong = s, empty = s;
    wrong.target.password = kSenhaDestino;
    empty.target.password = "";
    const std::vector<std::string> senhas = {kSenhaOrigem, kSenhaDestino, kSenhaCerta};
    check({"a wrong target password", configText(wrong), 2, {kNaoRealizada, "password authentication failed"}},
          senhas);
    check({"no target password", configText(empty), 2, {kNaoRealizada}}, senhas);
    CliRun r = check({"the right target password", configText(s), 0, {kGruposMigrados}}, senhas);
    EXPECT_TRUE(contains(r.log(), "Migrar Grupos")) << r.log();
}

// The same start-up steps as the window runs them: the messages the person
// sees hold no password.
TEST_F(ConfigFaults, TheStartupStepsShowNoPassword) {
    const Servers s = withPasswords(*servers);
    const std::string dir = rd::test::tempDir("config-faults");
    Servers refusingTarget = s, refusingSource = s, wrongPassword = s;
    refusingTarget.target.database = "rd_nao";
    refusingSource.source.database = dir + "/x.fdb";
    wrongPassword.target = clusterComSenha().target;
    wrongPassword.target.password = kSenhaDestino;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"letters in the target port", configText(s, "", "54x2")},
        {"a target that refuses", configText(refusingTarget)},
        {"a source that refuses", configText(refusingSource)},
        {"a wrong target password", configText(wrongPassword)},
    };
    for (const auto& [what, text] : files) {
        SCOPED_TRACE(what);
        std::ofstream(dir + "/Config.Ini", std::ios::binary | std::ios::trunc) << text;
        const rd::ConfigSettings settings = rd::ConfigIni(dir + "/Config.Ini").read();
        rd::test::ScriptedUI ui;
        rd::SourceConnection source;
        rd::TargetConnection target;
        const bool origem = rd::ConectarOrigem(settings, source, ui);
        const bool destino = rd::ConectarDestino(settings, target, ui);
        EXPECT_FALSE(origem && destino);
        ASSERT_EQ(ui.messages.size(), 1u);
        for (const std::string& m : ui.messages)
            for (const std::string& p : {kSenhaOrigem, kSenhaDestino, kSenhaCerta}) EXPECT_FALSE(contains(m, p)) << m;
    }
}
