/*
 * Checks the text log of migration runs, both the lines in memory and the bytes on disk. A log is
 * loaded with CarregarLog, then a run goes through IniciarLog, one GravarLog per entry and
 * FinalizarLog, which is what puts the block in the file. The clock is read once at the start and
 * once at the end of a run, so a fixed clock makes whole blocks comparable.
 */
#include "migration/engine/MigrationLog.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

namespace {

using rd::MigrationLog;

// Parentheses matter: braces would build a two-character string from the codes 50 and '*'.
const std::string kStars(50, '*');

// A clock that hands out the given moments in turn.
MigrationLog::Clock fixedClock(std::vector<std::pair<std::string, std::string>> moments) {
    // The counter is shared, so copies of the clock go on from the same place instead of each
    // starting at the first moment.
    auto next = std::make_shared<std::size_t>(0);
    // The index wraps round: two moments give 0, 1, 0, 1, and a single one serves for every call.
    // An empty list would divide by zero.
    return [moments, next] { return moments[(*next)++ % moments.size()]; };
}

std::string logIn(const std::string& hint) { return rd::test::tempDir(hint) + "/" + MigrationLog::fileName(); }

TEST(MigrationLog, AFirstStartCreatesAnEmptyFile) {
    std::string path = logIn("log");
    MigrationLog log(path);
    log.CarregarLog();
    EXPECT_TRUE(log.fileExists());
    EXPECT_EQ(rd::test::readFile(path), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(MigrationLog().path(), "InfoMigracao.log");  // in the working directory
}

TEST(MigrationLog, ARunBlockByteForByte) {
    std::string path = logIn("log");
    MigrationLog log(path, fixedClock({{"21/12/2024", "14:05:09"}, {"21/12/2024", "14:06:10"}}));
    log.CarregarLog();
    log.IniciarLog();
    log.GravarLog("Importar Grupo", "Grupos Encontrados: 3 | Gravados: 3");
    log.GravarLog("Importar Endereço Entrega Cliente", "Erro ao executar");
    log.FinalizarLog();
    // Text goes in as UTF-8 and comes out with one byte for the ç. The \xE7 escape ends before the
    // o, which is no hex digit.
    EXPECT_EQ(rd::test::readFile(path),
              "**************************************************\r\n"
              "Inicio: 21/12/2024 Hora: 14:05:09\r\n"
              "\r\n"
              "Funcionalidade: Importar Grupo\r\n"
              "Grupos Encontrados: 3 | Gravados: 3\r\n"
              "\r\n"
              "Funcionalidade: Importar Endere\xE7o Entrega Cliente\r\n"  // Windows-1252
              "Erro ao executar\r\n"
              "\r\n"
              "Fim:    21/12/2024 Hora: 14:06:10\r\n"
              "**************************************************\r\n"
              "\r\n"
              "\r\n");
}

TEST(MigrationLog, RunsAddBlocksAndTheLastBlockIsTheRunJustEnded) {
    std::string path = logIn("log");
    MigrationLog log(path, fixedClock({{"01/02/2025", "08:00:00"}}));
    log.CarregarLog();
    log.IniciarLog();
    log.GravarLog("Importar Grupo", "primeira");
    log.FinalizarLog();
    log.IniciarLog();
    log.GravarLog("Importar Fornecedor", "segunda");
    log.FinalizarLog();

    // A program started later finds both blocks and adds its own.
    MigrationLog later(path, fixedClock({{"02/02/2025", "09:30:00"}}));
    later.CarregarLog();
    // A run with one entry takes 10 lines: 3 to open (stars, start, blank), 3 for the entry and 4
    // to close (end, stars, two blanks). A run without entries takes 7.
    ASSERT_EQ(later.lines().size(), 2 * 10u);
    later.IniciarLog();
    later.FinalizarLog();
    std::vector<std::string> expected = {kStars, "Inicio: 02/02/2025 Hora: 09:30:00", "",
                                         "Fim:    02/02/2025 Hora: 09:30:00", kStars, "", ""};
    EXPECT_EQ(later.lastBlock(), expected);
    EXPECT_EQ(later.lines()[3], "Funcionalidade: Importar Grupo");
    EXPECT_EQ(later.lines()[13], "Funcionalidade: Importar Fornecedor");
    EXPECT_EQ(later.lines().size(), 2 * 10u + 7);
}

TEST(MigrationLog, ANewBlockStartsFromWhatIsOnDisk) {
    std::string path = logIn("log");
    MigrationLog log(path, fixedClock({{"01/02/2025", "08:00:00"}}));
    log.CarregarLog();

    // A run that never reached its end leaves nothing behind.
    log.IniciarLog();
    log.GravarLog("Importar Grupo", "perdida");
    log.IniciarLog();
    // Just the opening lines of the new run: starting again reloads the file, which is still
    // empty.
    EXPECT_EQ(log.lines().size(), 3u);

    // Lines written to the file meanwhile are kept, whatever their line ends.
    std::ofstream(path, std::ios::binary) << "nota\nsem CR\rfim sem quebra";
    log.IniciarLog();
    ASSERT_GE(log.lines().size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.lines().begin(), log.lines().begin() + 3),
              (std::vector<std::string>{"nota", "sem CR", "fim sem quebra"}));
    log.FinalizarLog();
    // The three foreign lines are rewritten with CR LF, taking 6 + 8 + 16 = 30 bytes; the other 2
    // are the first stars of the block.
    EXPECT_EQ(rd::test::readFile(path).substr(0, 32), "nota\r\nsem CR\r\nfim sem quebra\r\n**");

    // Deleted while the program runs: the next run starts a new, empty log.
    std::remove(path.c_str());
    log.IniciarLog();
    log.FinalizarLog();
    EXPECT_EQ(log.lines().size(), 7u);
    EXPECT_EQ(log.lines()[0], kStars);
}

TEST(MigrationLog, FileErrorsReachTheCaller) {
    // The folder does not exist, so the file can be neither created nor written.
    MigrationLog log(rd::test::tempDir("log") + "/sem-pasta/" + MigrationLog::fileName());
    EXPECT_THROW(log.CarregarLog(), std::runtime_error);
    EXPECT_THROW(log.FinalizarLog(), std::runtime_error);
}

TEST(MigrationLog, TheDefaultClockIsBrazilian) {
    std::string path = logIn("log");
    MigrationLog log(path);
    log.CarregarLog();
    log.IniciarLog();
    log.FinalizarLog();
    // Without entries the end line follows the blank one, at index 3.
    EXPECT_TRUE(std::regex_match(log.lines()[1], std::regex(R"(Inicio: \d\d/\d\d/\d{4} Hora: \d\d:\d\d:\d\d)")))
        << log.lines()[1];
    EXPECT_TRUE(std::regex_match(log.lines()[3], std::regex(R"(Fim:    \d\d/\d\d/\d{4} Hora: \d\d:\d\d:\d\d)")))
        << log.lines()[3];
}

}  // namespace
