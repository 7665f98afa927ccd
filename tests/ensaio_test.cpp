// The rehearsal as the technician runs it: the built terminal front-end on
// real servers, the target compared by a dump before and after.

#include "data/TargetConnection.h"
#include "data/Win1252.h"
#include "harness/Cli.h"
#include "harness/RelatorioLido.h"
#include "harness/TestServers.h"
#include "migration/engine/RelatorioHtml.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using rd::test::CliRun;
using rd::test::contains;
using rd::test::runCli;

// Quotes one word for the shell that popen starts. Inside single quotes only the quote itself is
// special, so each one closes the string, adds an escaped quote and reopens it: a'b becomes
// 'a'\''b'.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The whole database as pg_dump writes it (the key pg_dump would draw anew
// for each dump is fixed, so that two dumps of one database are equal).
std::string dump(const rd::ConnectionSettings& db) {
    // The password goes in as an environment assignment ahead of the command, so pg_dump has no
    // need to prompt. Standard error joins the output, which lets a failing dump show its reason
    // in the check below.
    const std::string cmd = "PGPASSWORD=" + shellQuoted(db.password) + " pg_dump --no-owner --restrict-key=redoderivi -h " + shellQuoted(db.host) +
                            " -p " + std::to_string(db.port) + " -U " + shellQuoted(db.user) + " " +
                            shellQuoted(db.database) + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // pclose waits for the command and returns its wait status, 0 only for a normal exit with code
    // 0.
    const int rc = ::pclose(p);
    EXPECT_EQ(rc, 0) << out.substr(0, 500);
    return out;
}

// The "Relatório: PATH" line the front-end ends with.
std::string reportOf(const CliRun& r) {
    const std::string marca = "Relatório: ";
    // The last occurrence counts, since the report line closes the output. Without one the result
    // is empty, as for a run that made no report.
    const std::size_t at = r.out.rfind(marca);
    if (at == std::string::npos) return "";
    const std::size_t end = r.out.find('\n', at);
    // With no newline after the path, end is npos and the count stays huge, so substr takes
    // everything up to the end of the output.
    return r.out.substr(at + marca.size(), end - at - marca.size());
}

// Each test calls open() first: it fills source and target and writes the Config.Ini that args()
// names and the runs read.
class EnsaioTest : public ::testing::Test {
protected:
    void open(const std::string& targetSql = "") {
        // Patient 11 names client 9, which is not among the clients 1 and 2, so the patients' area
        // has exactly one row to leave out and a reason to report.
        source = rd::test::freshSourceDatabase(
            "INSERT INTO T_GRUPO VALUES (1, 'MATERIA PRIMA');"
            "INSERT INTO T_GRUPO VALUES (2, 'EMBALAGEM');"
            "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (1, 'ANA');"
            "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (2, 'BRUNO');"
            "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) VALUES (10, 1, 'ANA', 'A');"
            "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) VALUES (11, 9, 'SEM', 'A');");
        target = rd::test::freshTargetDatabase(targetSql);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a run reads it. Binary mode keeps the line ends as written here.
        std::ofstream(dir + "/Config.Ini", std::ios::binary)
            << "[Origem]\r\nHost=" << source.host << "\r\nBanco=" << source.database << "\r\nPorta=\r\nUsuario="
            << source.user << "\r\nSenha=" << source.password << "\r\n\r\n[Destino]\r\nHost=" << target.host
            << "\r\nBanco=" << target.database << "\r\nPorta=" << target.port << "\r\nUsuario=" << target.user
            << "\r\nSenha=" << target.password << "\r\n";
    }
    // The two kinds of run differ by --rehearse alone, so a difference in their reports comes from
    // the rehearsal.
    std::vector<std::string> args(bool rehearse) {
        std::vector<std::string> a{"--config", dir + "/Config.Ini", "--answer", "yes"};
        if (rehearse) a.push_back("--rehearse");
        a.insert(a.end(), {"cb_Grupo", "cb_Cliente"});
        return a;
    }
    // Copies of the target left on its server.
    long long copies() {
        rd::TargetConnection c;
        rd::ConnectionSettings s = target;
        // Asks through the postgres database, not the target, so that counting copies opens no
        // session on the target itself.
        s.database = "postgres";
        c.connect(s);
        // An underscore is a wildcard in LIKE, hence the backslashes: for a target named loja the
        // pattern matches loja_ensaio_1 but not lojaXensaioX1.
        return c.query("select count(*) from pg_database where datname like :P",
                       {{"P", target.database + "\\_ensaio\\_%"}})
            .first()
            .at(0)
            .asInt();
    }

    std::string dir = rd::test::tempDir("ensaio");
    rd::ConnectionSettings source, target;
};

// The rehearsal has to come first: both runs then start from the same target, and their counts can
// be compared area by area.
TEST_F(EnsaioTest, ARehearsalLeavesTheTargetAsItWasAndCountsAsTheRealRunAfterIt) {
    open();
    const std::string before = dump(target);

    const CliRun ensaio = runCli(dir, args(true));
    EXPECT_EQ(ensaio.status, 0) << ensaio.out << ensaio.err;
    EXPECT_TRUE(contains(ensaio.out, "foi copiado para")) << ensaio.out;
    EXPECT_TRUE(contains(ensaio.out, "foi removida")) << ensaio.out;
    // Compared inside EXPECT_TRUE so that a failure prints the short message instead of two whole
    // dumps.
    EXPECT_TRUE(dump(target) == before) << "the target changed";
    EXPECT_EQ(copies(), 0);
    const std::string paginaEnsaio = rd::test::readFile(reportOf(ensaio));
    EXPECT_TRUE(contains(paginaEnsaio, "class=\"ensaio\"")) << paginaEnsaio;
    EXPECT_TRUE(contains(paginaEnsaio, "<h1>Relatório do ensaio da migração</h1>")) << paginaEnsaio;
    EXPECT_EQ(rd::test::problemasHtml(paginaEnsaio), "");

    const CliRun real = runCli(dir, args(false));
    EXPECT_EQ(real.status, 0) << real.out << real.err;
    // Also shows that the dump comparison notices a migration's writes, without which the equality
    // above would prove little.
    EXPECT_FALSE(dump(target) == before) << "the real run wrote nothing";
    const std::string paginaReal = rd::test::readFile(reportOf(real));
    EXPECT_FALSE(contains(paginaReal, "class=\"ensaio\""));

    const auto a = rd::test::areasDoRelatorio(paginaEnsaio), b = rd::test::areasDoRelatorio(paginaReal);
    // Two options give three areas, because cb_Cliente runs both the clients and the patients. The
    // sizes are asserted, not just expected, since the lines below index into both lists.
    ASSERT_EQ(a.size(), 3u) << paginaEnsaio;
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].nome, b[i].nome);
        EXPECT_EQ(a[i].lidas, b[i].lidas) << a[i].nome;
        EXPECT_EQ(a[i].gravadas, b[i].gravadas) << a[i].nome;
        EXPECT_EQ(a[i].ignoradas, b[i].ignoradas) << a[i].nome;
        EXPECT_EQ(a[i].motivos, b[i].motivos) << a[i].nome;
    }
    EXPECT_EQ(a[2].nome, "Migrar Pacientes");
    EXPECT_EQ(a[2].motivos.at("sem cliente no Solenne"), "1");

    // Both runs wrote their block to the one log, with the same entries; the
    // rehearsal's says so before its first area.
    const std::string log = rd::win1252::toUtf8(rd::test::readFile(dir + "/InfoMigracao.log"));
    std::vector<std::size_t> inicios;
    for (std::size_t at = log.find("Inicio: "); at != std::string::npos; at = log.find("Inicio: ", at + 1))
        inicios.push_back(at);
    ASSERT_EQ(inicios.size(), 2u);
    // Each slice starts at its own "Inicio: ", so the row of asterisks that opens the second block
    // ends up in the first slice, where the searches below do not look for it.
    const std::string blocoEnsaio = log.substr(inicios[0], inicios[1] - inicios[0]), blocoReal = log.substr(inicios[1]);
    const std::size_t marca = blocoEnsaio.find("Ensaio: a migração foi feita na cópia");
    EXPECT_NE(marca, std::string::npos) << blocoEnsaio;
    EXPECT_LT(marca, blocoEnsaio.find("Funcionalidade: ")) << blocoEnsaio;
    EXPECT_FALSE(contains(blocoReal, "Ensaio")) << blocoReal;

    // Its report is named apart and is never the last run's, even when a
    // rehearsal comes after the real run.
    EXPECT_TRUE(contains(reportOf(ensaio), "-ensaio")) << reportOf(ensaio);
    EXPECT_FALSE(contains(reportOf(real), "-ensaio")) << reportOf(real);
    const CliRun outro = runCli(dir, args(true));
    EXPECT_EQ(outro.status, 0) << outro.out << outro.err;
    // By now the newest report is a rehearsal's, yet the real run's must still be found. Only file
    // names are compared, so the spelling of the directory does not matter.
    EXPECT_EQ(std::filesystem::path(rd::UltimoRelatorio(dir)).filename(), std::filesystem::path(reportOf(real)).filename());
}

TEST_F(EnsaioTest, ATargetInUseIsSaidPlainlyAndNothingIsCopied) {
    open();
    // This session stays open until the test ends, and is the one other session the message
    // counts.
    rd::TargetConnection emUso;
    emUso.connect(target);
    const CliRun r = runCli(dir, args(true));
    // Status 2 is a rehearsal that could not begin; a run in which an area failed ends with 1, as
    // the next test expects.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "está em uso por 1 outra sessão")) << r.err;
    EXPECT_FALSE(contains(r.out, "Relatório: ")) << r.out;
    EXPECT_EQ(copies(), 0);
}

TEST_F(EnsaioTest, TheCopyIsDroppedAlsoWhenAnAreaFails) {
    // The constraint lets group 1 in and refuses group 2, 'EMBALAGEM', so the groups' area fails
    // midway. It is in place before the first dump, so it does not count as a change, and its name
    // is what the report's failure text is searched for.
    open("ALTER TABLE data.grupo ADD CONSTRAINT recusa CHECK (descricaogrupo <> 'EMBALAGEM');");
    const std::string before = dump(target);
    const CliRun r = runCli(dir, args(true));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "foi removida")) << r.out;
    EXPECT_EQ(copies(), 0);
    EXPECT_TRUE(dump(target) == before) << "the target changed";
    const auto areas = rd::test::areasDoRelatorio(rd::test::readFile(reportOf(r)));
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas[0].classe, "falha");
    EXPECT_TRUE(contains(areas[0].falha, "recusa")) << areas[0].falha;
}

}  // namespace
