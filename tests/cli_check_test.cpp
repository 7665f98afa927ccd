// redoderivi-cli --check over real databases: the list and the exit status.

#include "data/TargetConnection.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Runs the built command-line program in a shell with --check and compares its exit status and
// printed text. Each test makes fresh source and target databases, and verificar writes a
// Config.Ini for them in a new folder, runs the program there and returns a Saida. The status
// stays -1 unless the program exits normally, so a crash cannot pass for a result of 0 or 1.
struct Saida {
    int status = -1;
    std::string out;
};

Saida verificar(const rd::ConnectionSettings& source, const rd::ConnectionSettings& target, const std::string& opcoes) {
    const std::string dir = rd::test::tempDir("cli-check");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it.
    std::ofstream(dir + "/Config.Ini", std::ios::binary)
        << "[Origem]\r\nHost=" << source.host << "\r\nBanco=" << source.database << "\r\nPorta=\r\nUsuario="
        << source.user << "\r\nSenha=" << source.password << "\r\n\r\n[Destino]\r\nHost=" << target.host
        << "\r\nBanco=" << target.database << "\r\nPorta=" << target.port << "\r\nUsuario=" << target.user
        << "\r\nSenha=" << target.password << "\r\n";
    // The options are left unquoted so that the shell splits them into separate arguments. Input
    // from /dev/null means a question could not hang the test, and error output joins the captured
    // text.
    const std::string cmd = "cd '" + dir + "' && '" RD_CLI_PATH "' --check --config Config.Ini " + opcoes + " </dev/null 2>&1";
    Saida s;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    // Reading to the end before pclose keeps the program from blocking on a full pipe.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) s.out.append(buf, n);
    const int rc = ::pclose(p);
    s.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    // Nothing written beside it: a check keeps no log.
    EXPECT_FALSE(std::ifstream(dir + "/InfoMigracao.log").good());
    return s;
}

TEST(CliCheck, ListsProblemsWithTheirOptionAndExitsOne) {
    const auto source = rd::test::freshSourceDatabase();
    const auto target = rd::test::freshTargetDatabase("ALTER TABLE data.fornecedor ALTER COLUMN nomefornecedor TYPE varchar(30);");
    Saida s = verificar(source, target, "cb_Fornecedor");
    EXPECT_EQ(s.status, 1) << s.out;
    // The trailing newline in the expected text also pins the end of the line, so nothing may
    // follow the 50.
    EXPECT_NE(s.out.find("Opção \"Fornecedor\": a coluna fornecedor.nomefornecedor tem 30 caracteres no destino e a "
                         "migração grava até 50\n"),
              std::string::npos)
        << s.out;
    EXPECT_EQ(s.out.find("Nenhum problema encontrado"), std::string::npos) << s.out;
    // The target is as it was: no control table, no search path left behind.
    rd::TargetConnection t;
    t.connect(target);
    // The lookup has no schema filter, so the table would be found in whichever schema it had been
    // created.
    EXPECT_TRUE(t.query("select 1 from information_schema.tables where table_name = 'controlemigracao'").empty());
}

TEST(CliCheck, NothingFoundExitsZero) {
    // Three options in one run, on a target left as created, must together give a single clean
    // result.
    Saida s = verificar(rd::test::freshSourceDatabase(), rd::test::freshTargetDatabase(), "cb_Grupo cb_Fornecedor cb_Produto");
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_NE(s.out.find("Nenhum problema encontrado\n"), std::string::npos) << s.out;
}

// On a target the groups never ran on, the products lack the group column:
// ticking them and checking them says so in the check's words, naming the
// option that adds it, and the status says a problem was found.
TEST(CliCheck, AColumnAnEarlierOptionAddsIsNamedWithoutAServerError) {
    const auto source = rd::test::freshSourceDatabase();
    const auto target = rd::test::freshTargetDatabase();
    Saida s = verificar(source, target, "cb_Fornecedor cb_Produto");
    EXPECT_EQ(s.status, 1) << s.out;
    EXPECT_EQ(s.out.find("ERROR"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("Opção \"Produto\": a coluna grupo.setorfc não existe no destino; ela é criada pela opção "
                         "\"Grupo\", que não está marcada\n"),
              std::string::npos)
        << s.out;
    s = verificar(source, target, "cb_Grupo cb_Fornecedor cb_Produto");
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_EQ(s.out.find("ERROR"), std::string::npos) << s.out;
}

// The side that cannot be reached is named, with where it was looked for.
TEST(CliCheck, AConnectionThatFailsNamesItsSide) {
    const auto source = rd::test::freshSourceDatabase();
    auto target = rd::test::freshTargetDatabase();
    target.database = "rd_banco_que_nao_existe";
    Saida s = verificar(source, target, "cb_Grupo");
    EXPECT_EQ(s.status, 2) << s.out;
    EXPECT_NE(s.out.find("banco de destino (PostgreSQL).\nServidor: " + target.host + "   Porta: " +
                         std::to_string(target.port) + "   Banco: rd_banco_que_nao_existe\n"),
              std::string::npos)
        << s.out;
    EXPECT_EQ(s.out.find("banco de origem"), std::string::npos) << s.out;
}

}  // namespace
