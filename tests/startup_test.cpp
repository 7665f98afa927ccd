/*
 * Checks how the source and target databases are opened from the configured settings, and what the
 * user is told when that does not work. The tests fill a ConfigSettings, pass it with a connection
 * and a ScriptedUI to ConectarOrigem or ConectarDestino, then look at the returned flag, the state
 * of the connection and the collected messages. A failed call answers false and adds one message,
 * so message positions follow the order of the calls.
 */
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "migration/engine/Startup.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

namespace {

const std::string kNaoRealizada = "Conexão com Banco de Dados para Importação não realizada !\r";

// Turns the harness's two connection descriptions into configuration fields. The target port
// becomes text here, which lets a test replace it with something that is not a number.
rd::ConfigSettings settingsFor(const rd::ConnectionSettings& source, const rd::ConnectionSettings& target) {
    rd::ConfigSettings s;
    s.origemHost = source.host;
    s.origemBanco = source.database;
    s.origemUsuario = source.user;
    s.origemSenha = source.password;
    s.destinoHost = target.host;
    s.destinoBanco = target.database;
    s.destinoPorta = std::to_string(target.port);
    s.destinoUsuario = target.user;
    s.destinoSenha = target.password;
    return s;
}

TEST(Startup, AnIncompleteFileIsReportedAndNothingConnects) {
    rd::test::ScriptedUI ui;
    rd::ConfigSettings s;
    s.origemHost = "embedded";
    rd::SourceConnection source;
    rd::TargetConnection target;
    EXPECT_FALSE(rd::MostrarConfiguracao(s, ui));
    EXPECT_FALSE(rd::ConectarOrigem(s, source, ui));
    EXPECT_FALSE(rd::ConectarDestino(s, target, ui));
    // One identical message per call; a driver's error in the list would mean that a connection
    // had been tried.
    EXPECT_EQ(ui.messages, std::vector<std::string>(3, "Arquivo Config.Ini precisa ser configurado!\r"));
    EXPECT_FALSE(source.connected());
    EXPECT_FALSE(target.connected());
}

TEST(Startup, BothConnectOnceFromTheSettings) {
    rd::test::ScriptedUI ui;
    rd::ConfigSettings s = settingsFor(rd::test::freshSourceDatabase(), rd::test::freshTargetDatabase());
    rd::SourceConnection source;
    rd::TargetConnection target;
    // The rest of the test needs both connections open, hence ASSERT. The message list is checked
    // first because indexing an empty vector is undefined.
    ASSERT_TRUE(rd::ConectarOrigem(s, source, ui)) << (ui.messages.empty() ? "" : ui.messages[0]);
    ASSERT_TRUE(rd::ConectarDestino(s, target, ui)) << (ui.messages.empty() ? "" : ui.messages[0]);
    EXPECT_TRUE(target.autoCommit());

    // Already open: nothing is reopened, even with settings that would fail now.
    rd::ConfigSettings changed = s;
    changed.destinoPorta = "54x2";
    changed.origemBanco = "/nao/existe.fdb";
    EXPECT_TRUE(rd::ConectarOrigem(changed, source, ui));
    EXPECT_TRUE(rd::ConectarDestino(changed, target, ui));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Startup, ABadTargetPortLeavesTheSourceConnected) {
    rd::test::ScriptedUI ui;
    rd::ConfigSettings s = settingsFor(rd::test::freshSourceDatabase(), rd::test::freshTargetDatabase());
    // A conversion that stops at the first bad character would read this as port 54; the whole
    // text has to be refused instead.
    s.destinoPorta = "54x2";
    rd::SourceConnection source;
    rd::TargetConnection target;
    EXPECT_TRUE(rd::ConectarOrigem(s, source, ui));
    EXPECT_FALSE(rd::ConectarDestino(s, target, ui));
    EXPECT_FALSE(target.connected());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("Destino/Porta"), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("'54x2'"), std::string::npos) << ui.messages[0];
}

TEST(Startup, ARefusedConnectionShowsTheServersMessage) {
    rd::ConnectionSettings target = rd::test::freshTargetDatabase();
    rd::ConfigSettings s = settingsFor(rd::test::freshSourceDatabase(), target);
    s.destinoBanco = "rd_nao_existe";
    s.origemBanco += ".nao";
    rd::test::ScriptedUI ui;
    rd::SourceConnection source;
    rd::TargetConnection conn;
    EXPECT_FALSE(rd::ConectarOrigem(s, source, ui));
    EXPECT_FALSE(rd::ConectarDestino(s, conn, ui));
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const std::string& m : ui.messages) {
        // With position 0, rfind can only match at the very start, so a result of 0 means the
        // message begins with the prefix.
        EXPECT_EQ(m.rfind(kNaoRealizada, 0), 0u) << m;
        EXPECT_GT(m.size(), kNaoRealizada.size()) << m;  // the driver's message follows
    }
    EXPECT_NE(ui.messages[1].find("rd_nao_existe"), std::string::npos) << ui.messages[1];
    // Each names its side and where it was looked for; the server's words come below.
    const std::string origem = kNaoRealizada + "Não foi possível conectar ao banco de origem (Firebird).\rServidor: ";
    EXPECT_EQ(ui.messages[0].rfind(origem, 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("   Banco: " + s.origemBanco + "\r"), std::string::npos) << ui.messages[0];
    const std::string destino = kNaoRealizada + "Não foi possível conectar ao banco de destino (PostgreSQL).\rServidor: " +
                                s.destinoHost + "   Porta: " + s.destinoPorta + "   Banco: rd_nao_existe\r";
    EXPECT_EQ(ui.messages[1].rfind(destino, 0), 0u) << ui.messages[1];
    EXPECT_GT(ui.messages[1].size(), destino.size()) << ui.messages[1];
    // The password must not appear in either message. An empty text is found at position 0 of
    // every string, which would fail the check, so a control character is searched for when there
    // is no password.
    for (const std::string& m : ui.messages) EXPECT_EQ(m.find(s.destinoSenha.empty() ? "\x01" : s.destinoSenha), std::string::npos);
    EXPECT_FALSE(source.connected());
    EXPECT_FALSE(conn.connected());
}

}  // namespace

namespace {

// The host and the database are taken before the port fails to convert:
// a later statement opens the configured database, at the port the
// connection held before.
TEST(Startup, ABadTargetPortKeepsTheConfiguredHostAndDatabase) {
    rd::ConnectionSettings configured = rd::test::freshTargetDatabase();
    rd::ConnectionSettings other = rd::test::freshTargetDatabase();
    rd::ConfigSettings s = settingsFor(rd::test::freshSourceDatabase(), configured);
    s.destinoPorta = "54x2";
    s.destinoUsuario = "ninguem";

    rd::test::ScriptedUI ui;
    rd::TargetConnection fresh;
    EXPECT_FALSE(rd::ConectarDestino(s, fresh, ui));
    EXPECT_EQ(fresh.settings().host, configured.host);
    EXPECT_EQ(fresh.settings().database, configured.database);
    EXPECT_EQ(fresh.settings().port, 5432);
    EXPECT_EQ(fresh.settings().user, "");

    rd::TargetConnection used;
    // Connecting and disconnecting leaves working settings in the object, so the failed call below
    // changes some of them and keeps the others.
    used.connect(other);
    used.disconnect();
    EXPECT_FALSE(rd::ConectarDestino(s, used, ui));
    EXPECT_FALSE(used.connected());
    // The query reopens the closed connection with mixed settings: host and database from the
    // failed call, port and user from the earlier connection.
    EXPECT_EQ(used.query("select current_database() as db").first()["db"].asText(), configured.database);
    EXPECT_EQ(used.settings().user, other.user);  // set after the port, so not reached
}

}  // namespace
