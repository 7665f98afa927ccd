#include "cli/TerminalUI.h"
#include "data/Interrupt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

using rd::cli::TerminalUI;

// Standard input, output and error of the front-end, held in memory.
struct Console {
    std::istringstream in;
    std::ostringstream out, err;
    std::streambuf *oldIn, *oldOut, *oldErr;
    explicit Console(const std::string& typed = "") : in(typed) {
        oldIn = std::cin.rdbuf(in.rdbuf());
        oldOut = std::cout.rdbuf(out.rdbuf());
        oldErr = std::cerr.rdbuf(err.rdbuf());
    }
    ~Console() {
        std::cin.rdbuf(oldIn);
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        std::cin.clear();
    }
};

const TerminalUI::Terminals kScript{false, false, false};

TEST(TerminalUI, AScriptedRunLeavesAFullRecord) {
    Console c;
    {
        TerminalUI ui(false, {"GRUPO 1", ""}, kScript);
        ui.message("ERRO AO IMPORTAR GRUPOS !\rduplicate key\r");
        EXPECT_FALSE(ui.askYesNo("Deseja visualizar o arquivo de log?"));
        EXPECT_EQ(ui.input("Grupo", "Informe o grupo", "0"), std::optional<std::string>("GRUPO 1"));
        EXPECT_EQ(ui.input("Grupo", "Informe o grupo", "0"), std::optional<std::string>(""));
        EXPECT_EQ(ui.input("Grupo", "Informe o grupo", "0"), std::nullopt);  // none left: Cancel
        ui.showLog("InfoMigracao.log", {"*****", "Inicio: 01/02/2025 Hora: 08:00:00", ""});
        ui.IniciarProgresso("Migrar Grupos", "3");
        ui.MostrarProgresso();
        ui.MostrarAviso("Validando Importação...");
        ui.FecharAviso();
        ui.EsconderProgresso();
    }
    EXPECT_EQ(c.out.str(),
              "ERRO AO IMPORTAR GRUPOS !\nduplicate key\n"
              "Aviso: Deseja visualizar o arquivo de log? -> Não\n"
              "Grupo: Informe o grupo [0] -> GRUPO 1\n"
              "Grupo: Informe o grupo [0] -> \n"
              "Grupo: Informe o grupo [0] -> (Cancelar)\n"
              "*****\nInicio: 01/02/2025 Hora: 08:00:00\n\n");
    EXPECT_EQ(c.err.str(), "");  // no status line off a terminal
}

TEST(TerminalUI, TheScriptedAnswerServesEveryQuestion) {
    Console c;
    TerminalUI ui(true, {}, kScript);
    EXPECT_TRUE(ui.askYesNo("Limpar?\rSerão removidos:\r\rGrupos"));
    EXPECT_TRUE(ui.askYesNo("Deseja visualizar o arquivo de log?"));
    // A question of several lines gets its answer on a line of its own.
    EXPECT_EQ(c.out.str(),
              "Aviso: Limpar?\nSerão removidos:\n\nGrupos\n-> Sim\n"
              "Aviso: Deseja visualizar o arquivo de log? -> Sim\n");
}

TEST(TerminalUI, AtATerminalThePersonAnswers) {
    // The record goes to a file, so the prompts go to standard error.
    Console c("talvez\nSIM\n\noutro grupo\n");
    TerminalUI ui(false, {"ignored"}, {true, false, false});
    EXPECT_TRUE(ui.askYesNo("Refazer?"));  // asked again until it is yes or no
    EXPECT_EQ(ui.input("Grupo", "Grupo base", "3"), std::optional<std::string>("3"));  // Enter keeps it
    EXPECT_EQ(ui.input("Grupo", "Grupo base", "3"), std::optional<std::string>("outro grupo"));
    EXPECT_EQ(ui.input("Grupo", "Grupo base", "3"), std::nullopt);  // end of input cancels
    EXPECT_FALSE(ui.askYesNo("Refazer?"));                         // and answers No
    EXPECT_EQ(c.out.str(),
              "Aviso: Refazer? -> Sim\n"
              "Grupo: Grupo base [3] -> 3\n"
              "Grupo: Grupo base [3] -> outro grupo\n"
              "Grupo: Grupo base [3] -> (Cancelar)\n"
              "Aviso: Refazer? -> Não\n");
    EXPECT_EQ(c.err.str().find("Aviso: Refazer? [s/n] Aviso: Refazer? [s/n] "), 0u) << c.err.str();
}

TEST(TerminalUI, OnATerminalThePromptIsTheRecord) {
    Console c("n\n");
    TerminalUI ui(true, {}, {true, true, false});
    EXPECT_FALSE(ui.askYesNo("Refazer?"));
    EXPECT_EQ(c.out.str(), "Aviso: Refazer? [s/n] ");  // the typed answer completes the line
}

TEST(TerminalUI, TheProgressLineOnATerminal) {
    Console c;
    TerminalUI ui(false, {}, {false, false, true});
    ui.IniciarProgresso("Migrar Grupos", "10");
    EXPECT_EQ(c.err.str(), "");  // hidden until shown
    ui.MostrarProgresso();
    EXPECT_NE(c.err.str().find("Migrar Grupos | Registro 1 de 10 | 0% | Início "), std::string::npos)
        << c.err.str();
    ui.AvancarProgresso(5);
    EXPECT_NE(c.err.str().find("Registro 5 de 10 | 50% |"), std::string::npos) << c.err.str();
    ui.MostrarAviso("Removendo dados...");
    EXPECT_EQ(c.err.str().substr(c.err.str().size() - 22), "\r\033[KRemovendo dados...");
    ui.message("Processo concluído");  // the status line is cleared before a message
    EXPECT_EQ(c.err.str().substr(c.err.str().size() - 4), "\r\033[K");
    EXPECT_EQ(c.out.str(), "Processo concluído\n");
}

// A question waiting on the keyboard gives way to an interrupt at once: the
// stop does not wait for a key.
TEST(TerminalUI, AnInterruptEndsAQuestionWaitingOnTheKeyboard) {
    int keyboard[2];
    ASSERT_EQ(::pipe(keyboard), 0);
    const int savedIn = ::dup(STDIN_FILENO);
    ::dup2(keyboard[0], STDIN_FILENO);
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    rd::interrupt::clear();

    std::promise<void> answered;
    std::future<void> done = answered.get_future();
    std::thread person([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rd::interrupt::request(SIGINT);
        // Types a key only if the question is still waiting long after.
        if (done.wait_for(std::chrono::seconds(3)) == std::future_status::timeout)
            [[maybe_unused]] ssize_t n = ::write(keyboard[1], "n\n", 2);
    });
    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    {
        TerminalUI ui(true, {}, {true, false, false});
        try {
            ui.askYesNo("Refazer?");
        } catch (const rd::interrupt::Interrupted& i) {
            stopped = i.signal == SIGINT;
        }
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    answered.set_value();
    person.join();

    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    ::dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    ::close(keyboard[0]);
    ::close(keyboard[1]);
    std::cin.clear();
    rd::interrupt::clear();
    EXPECT_TRUE(stopped);
    EXPECT_LT(waited, std::chrono::seconds(2));
}

}  // namespace
