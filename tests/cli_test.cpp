// The terminal front-end as other tools call it: the built executable, a
// Config.Ini in a folder of its own, real source and target databases.

#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/Win1252.h"
#include "harness/Cli.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using rd::test::CliRun;
using rd::test::contains;
using rd::test::finishCli;
using rd::test::runCli;
using rd::test::startCli;

struct Servers {
    rd::ConnectionSettings source, target;
};

std::string configText(const Servers& s, const std::string& targetPort) {
    return "[Origem]\r\nHost=" + s.source.host + "\r\nBanco=" + s.source.database + "\r\nPorta=\r\nUsuario=" +
           s.source.user + "\r\nSenha=" + s.source.password + "\r\n\r\n[Destino]\r\nHost=" + s.target.host +
           "\r\nBanco=" + s.target.database + "\r\nPorta=" + targetPort + "\r\nUsuario=" + s.target.user +
           "\r\nSenha=" + s.target.password + "\r\n";
}

// A working folder holding Config.Ini for these servers.
std::string folderFor(const Servers& s, const std::string& targetPort) {
    std::string dir = rd::test::tempDir("cli");
    std::ofstream(dir + "/Config.Ini", std::ios::binary) << configText(s, targetPort);
    return dir;
}
std::string folderFor(const Servers& s) { return folderFor(s, std::to_string(s.target.port)); }

Servers groupServers() {
    return {rd::test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (1, 'MATERIA PRIMA');"
                                          "INSERT INTO T_GRUPO VALUES (2, 'EMBALAGEM');"
                                          "INSERT INTO T_GRUPO VALUES (3, 'REVENDA');"),
            rd::test::freshTargetDatabase()};
}

long long count(const rd::ConnectionSettings& target, const std::string& sql) {
    rd::TargetConnection c;
    c.connect(target);
    return c.query(sql).first().at(0).asInt();
}

TEST(Cli, UsageErrorsExitTwoBeforeAnythingElse) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                              // no OPTION
        {"chkValidaDependencia"},                        // a switch, but no area
        {"cb_Nada"},                                     // not an option of the run
        {"--verbose", "cb_Grupo"},                       // unknown argument
        {"--answer", "talvez", "cb_Grupo"},
        {"--answer"},
        {"--config"},
        {"--set", "ed_Dolar", "cb_Grupo"},               // no '='
        {"--set", "ed_Nada=1", "cb_Grupo"},              // no such control
        {"--set", "cb_Quantidade=sim", "cb_Grupo"},      // a check box takes 1 or 0
    };
    for (const auto& args : cases) {
        std::string dir = rd::test::tempDir("cli-usage");
        CliRun r = runCli(dir, args);
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_TRUE(contains(r.err, "Usage: redoderivi-cli")) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_FALSE(std::ifstream(dir + "/InfoMigracao.log").good()) << shown;
    }
    CliRun help = runCli(rd::test::tempDir("cli-usage"), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: redoderivi-cli [--config FILE]"));
    EXPECT_TRUE(contains(help.out, "cb_LoteUso (Lote em Uso)"));
}

TEST(Cli, AMissingOrIncompleteConfigExitsTwo) {
    std::string dir = rd::test::tempDir("cli");
    CliRun missing = runCli(dir, {"--config", dir + "/nao-existe.ini", "cb_Grupo"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "Arquivo Config.Ini precisa ser configurado!\n");
    EXPECT_TRUE(contains(missing.err, "nao-existe.ini"));
    // The log is created at start, as the window does.
    EXPECT_EQ(rd::test::readFile(dir + "/InfoMigracao.log"), "");

    std::ofstream(dir + "/Config.Ini") << "[Origem]\nHost=embedded\nBanco=/x.fdb\n[Destino]\nHost=127.0.0.1\nBanco=alvo\n";
    CliRun incomplete = runCli(dir, {"--config", "Config.Ini", "cb_Grupo"});
    EXPECT_EQ(incomplete.status, 2);
    EXPECT_EQ(incomplete.out, "Arquivo Config.Ini precisa ser configurado!\n");
}

TEST(Cli, ConnectionProblemsExitTwoWithTheirMessages) {
    Servers s{rd::test::freshSourceDatabase(), rd::test::freshTargetDatabase()};

    // The port is checked before connecting; the source still connects.
    std::string dir = folderFor(s, "54x2");
    CliRun badPort = runCli(dir, {"--config", dir + "/Config.Ini", "cb_Grupo"});
    EXPECT_EQ(badPort.status, 2);
    EXPECT_TRUE(contains(badPort.out, "Destino/Porta")) << badPort.out;
    EXPECT_TRUE(contains(badPort.out, "'54x2'")) << badPort.out;
    EXPECT_FALSE(contains(badPort.out, "Conexão com Banco")) << badPort.out;

    Servers wrongDb = s;
    wrongDb.target.database = "rd_nao_existe";
    dir = folderFor(wrongDb);
    CliRun refused = runCli(dir, {"--config", dir + "/Config.Ini", "cb_Grupo"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.out, "Conexão com Banco de Dados para Importação não realizada !\n")) << refused.out;
    EXPECT_TRUE(contains(refused.out, "rd_nao_existe")) << refused.out;  // the server's message follows

    Servers noSource = s;
    noSource.source.database = dir + "/nao-existe.fdb";
    dir = folderFor(noSource);
    CliRun noFile = runCli(dir, {"--config", dir + "/Config.Ini", "cb_Grupo"});
    EXPECT_EQ(noFile.status, 2);
    EXPECT_TRUE(contains(noFile.out, "Conexão com Banco de Dados para Importação não realizada !\n")) << noFile.out;
    EXPECT_EQ(count(s.target, "select count(*) from data.grupo"), 0);
}

// The lines of the last block of a log file, as the program holds them.
std::string lastBlockOf(const std::string& logFile) {
    std::string text = rd::text::replaceAll(rd::win1252::toUtf8(rd::test::readFile(logFile)), "\r\n", "\n");
    std::size_t start = text.rfind(std::string(50, '*') + "\nInicio: ");
    return start == std::string::npos ? "" : text.substr(start);
}

TEST(Cli, GroupsMigrateAndTheRecordIsComplete) {
    // The source as a local file and, when a Firebird server runs, as a shop reaches it.
    std::vector<std::pair<std::string, Servers>> variants = {{"embedded", groupServers()}};
    Servers viaServer = groupServers();
    viaServer.source = rd::test::overServer(viaServer.source);
    if (!viaServer.source.host.empty()) variants.emplace_back("server", viaServer);

    for (const auto& [how, s] : variants) {
        SCOPED_TRACE(how);
        std::string dir = folderFor(s);
        // Yes to the first clean-up and to viewing the log; options in any case.
        CliRun r = runCli(dir, {"--config", dir + "/Config.Ini", "--answer", "yes", "--set", "ed_Dolar=2,50", "CB_GRUPO"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");  // no progress line when standard error is not a terminal

        EXPECT_TRUE(contains(r.out, "Aviso: É necessário limpar alguns dados da base")) << r.out;
        EXPECT_TRUE(contains(r.out, "Processo concluído\nAviso: Deseja visualizar o arquivo de log? -> Sim\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "Funcionalidade: Migrar Grupos\nGrupos Encontrados: 3 | Gravados: 3\n")) << r.out;

        // The log sits in the working directory and the printed block is its
        // last block, followed by the report's path.
        std::string block = lastBlockOf(dir + "/InfoMigracao.log");
        ASSERT_FALSE(block.empty());
        const std::string reportLine = "Relatório: " + dir + "/RelatorioMigracao-";
        const std::size_t report = r.out.rfind(reportLine);
        ASSERT_NE(report, std::string::npos) << r.out;
        const std::size_t path = report + std::string("Relatório: ").size();
        EXPECT_TRUE(std::ifstream(r.out.substr(path, r.out.find('\n', path) - path)).good());
        const std::string beforeReport = r.out.substr(0, report);
        ASSERT_GE(beforeReport.size(), block.size());
        EXPECT_EQ(beforeReport.substr(beforeReport.size() - block.size()), block);

        EXPECT_EQ(count(s.target, "select count(*) from data.grupo where setorfc in ('1', '2', '3')"), 3);
    }
}

TEST(Cli, QuestionsTakeTheScriptedAnswer) {
    Servers s = groupServers();
    std::string dir = folderFor(s);

    // No (the default) to the first clean-up: the run does not start.
    CliRun declined = runCli(dir, {"--config", dir + "/Config.Ini", "cb_Grupo"});
    EXPECT_EQ(declined.status, 1) << declined.out;
    EXPECT_TRUE(contains(declined.out, "-> Não\n")) << declined.out;
    EXPECT_FALSE(contains(declined.out, "Processo concluído")) << declined.out;
    EXPECT_EQ(count(s.target, "select count(*) from data.grupo"), 0);

    CliRun first = runCli(dir, {"--config", dir + "/Config.Ini", "--answer", "yes", "cb_Grupo"});
    ASSERT_EQ(first.status, 0) << first.out;

    // With the validation switched on, as an OPTION or by --set, a second run
    // asks about the groups already imported and records the answer.
    const std::vector<std::vector<std::string>> validated = {
        {"--answer", "no", "chkValidaDependencia", "cb_Grupo"},
        {"--answer=no", "--set", "chkValidaDependencia=1", "cb_grupo"},
    };
    for (const auto& args : validated) {
        std::vector<std::string> full = {"--config", dir + "/Config.Ini"};
        full.insert(full.end(), args.begin(), args.end());
        CliRun again = runCli(dir, full);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_TRUE(contains(again.out, "Funcionalidade 'Importar Grupo' já foi importada")) << again.out;
        EXPECT_TRUE(contains(again.out, "Aviso: Deseja visualizar o arquivo de log? -> Não\n")) << again.out;
        EXPECT_FALSE(contains(again.out, "Funcionalidade: Migrar Grupos")) << again.out;
    }
    EXPECT_EQ(count(s.target, "select count(*) from data.grupo where setorfc in ('1', '2', '3')"), 3);
}

TEST(Cli, AnAreaThatFailsExitsOne) {
    // The finished groups keep their source codes: one the target holds
    // already, from another source, is refused.
    Servers s{rd::test::freshSourceDatabase("INSERT INTO cadgrpro VALUES (1, 'ACABADOS');"),
              rd::test::freshTargetDatabase("INSERT INTO data.grupo (codigogrupo) VALUES (11);")};
    std::string dir = folderFor(s);
    CliRun second = runCli(dir, {"--config", dir + "/Config.Ini", "--answer", "yes", "cb_GrupoAcabado"});
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_TRUE(contains(second.out, "ERRO AO IMPORTAR GRUPOS ACABADOS !\n")) << second.out;
    EXPECT_TRUE(contains(second.out, "Funcionalidade: Migrar Grupo Acabados\nErro ao executar\n")) << second.out;
}

// True once a session of the tool waits on a lock another session holds.
bool waitsOnALock(rd::TargetConnection& observer, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (observer.query("select count(*) from pg_stat_activity where application_name = 'redoderivi' "
                           "and wait_event_type = 'Lock'").first().at(0).asInt() > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Doctor 150 held by another session's open insert: the run waits at it. A
// stop then cancels the wait at once, the area says it was stopped, and the
// doctors before 150 stay while nothing of 150 on was written.
TEST(Cli, AStopDuringALockCancelsTheWaitAndEndsAtOnce) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        Servers s{rd::test::freshSourceDatabase(rd::test::sourceDoctors(300)), rd::test::freshTargetDatabase()};
        std::string dir = folderFor(s);
        ASSERT_EQ(runCli(dir, {"--config", dir + "/Config.Ini", "--answer", "yes", "cb_LoteUso"}).status, 0);
        rd::TargetConnection locker, observer;
        locker.connect(s.target);
        observer.connect(s.target);
        locker.startTransaction();
        locker.execute("insert into data.medico (codigomedico, nomemedico) values (150, 'TRAVADO')");

        pid_t pid = startCli(dir, {"--config", dir + "/Config.Ini", "--answer", "no", "cb_Medico"});
        ASSERT_TRUE(waitsOnALock(observer, std::chrono::seconds(60)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto asked = std::chrono::steady_clock::now();
        ::kill(pid, signal);
        CliRun r = finishCli(dir, pid);
        const auto took = std::chrono::steady_clock::now() - asked;
        locker.rollback();
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_EQ(r.status, 128 + signal) << r.out << r.err;
        EXPECT_FALSE(contains(r.out, "cancel")) << r.out;
        EXPECT_FALSE(contains(r.out, "Processo concluído")) << r.out;
        std::string block = lastBlockOf(dir + "/InfoMigracao.log");
        EXPECT_TRUE(contains(block, "Funcionalidade: Migrar Medicos\nInterrompido pelo usuário\n\n")) << block;
        EXPECT_EQ(count(s.target, "select count(*) from data.medico where codigomedico < 150"), 149);
        EXPECT_EQ(count(s.target, "select count(*) from data.medico where codigomedico >= 150"), 0);
    }
}

TEST(Cli, AnInterruptStopsTheAreaAtTheNextRowAndARerunFinishesIt) {
    // Enough clients for several batch flushes while the signal is on its way.
    constexpr int kClients = 6000;
    const std::string clients =
        "SET TERM ^ ;"
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN"
        "  WHILE (i <= " + std::to_string(kClients) + ") DO BEGIN"
        "    INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (:i, 'CLIENTE ' || :i);"
        "    i = i + 1;"
        "  END "
        "END^"
        "SET TERM ; ^";
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        Servers s{rd::test::freshSourceDatabase(clients), rd::test::freshTargetDatabase()};
        std::string dir = folderFor(s);
        pid_t pid = startCli(dir, {"--config", dir + "/Config.Ini", "--answer", "yes", "cb_Cliente"});
        // Past the first flush, in the middle of the area.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (count(s.target, "select count(*) from data.cliente") < 1500 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, signal);
        CliRun r = finishCli(dir, pid);
        EXPECT_EQ(r.status, 128 + signal) << r.out << r.err;
        EXPECT_FALSE(contains(r.out, "Processo concluído")) << r.out;
        EXPECT_FALSE(contains(r.out, "invalid database handle")) << r.out;

        // The area says why it stopped and the block is closed.
        std::string block = lastBlockOf(dir + "/InfoMigracao.log");
        EXPECT_TRUE(contains(block, "Funcionalidade: Migrar Clientes\nInterrompido pelo usuário\n\n")) << block;
        EXPECT_FALSE(contains(block, "Funcionalidade: Migrar Pacientes")) << block;
        EXPECT_TRUE(contains(block, "\nFim:    ")) << block;

        // Each client is final once written: the target holds the clients
        // walked before the stop, in source order, and none of the rest.
        const long long written = count(s.target, "select count(*) from data.cliente");
        EXPECT_GE(written, 1500);
        EXPECT_LT(written, kClients);
        EXPECT_EQ(count(s.target, "select coalesce(max(codigocliente), 0) from data.cliente"), written);

        CliRun again = runCli(dir, {"--config", dir + "/Config.Ini", "--answer", "no", "cb_Cliente"});
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(count(s.target, "select count(*) from data.cliente"), kClients);
        EXPECT_EQ(count(s.target, "select count(distinct codigocliente) from data.cliente"), kClients);
    }
}

// A signal while no run works ends the program at once, with the status a
// shell gives a program the signal ended. Here the program waits for a
// source server that took the connection and never answers.
TEST(Cli, ASignalWithNoRunActiveExitsAtOnceWith128PlusTheSignal) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 16), 0);
    socklen_t len = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const std::string dir = rd::test::tempDir("cli-signal");
        std::ofstream(dir + "/Config.Ini", std::ios::binary)
            << "[Origem]\r\nHost=127.0.0.1\r\nBanco=/nada.fdb\r\nPorta=" + port +
                   "\r\nUsuario=SYSDBA\r\nSenha=x\r\n\r\n[Destino]\r\nHost=127.0.0.1\r\nBanco=nada\r\nPorta=" + port +
                   "\r\nUsuario=postgres\r\nSenha=\r\n";
        const pid_t pid = startCli(dir, {"--config", dir + "/Config.Ini", "--answer", "yes", "cb_Grupo"});
        // Long enough to be waiting on the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ::kill(pid, signal);
        const auto sent = std::chrono::steady_clock::now();
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(10)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                FAIL() << "still running 10 s after the signal";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(wstatus), 128 + signal);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
    }
    ::close(silent);
}

}  // namespace
