#include "data/DbError.h"
#include "data/Interrupt.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RunTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

using namespace rd;

namespace {

// SetUp connects the target only. Tests that need source rows connect the source themselves; the
// others use areas that do without one or are meant to fail for lack of it.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        target.connect(test::freshTargetDatabase());
        ui.answers = {true};  // the first clean-up
    }
    std::vector<std::string> logLines() const { return log.lastBlock(); }
    // Matches a whole line of the last block, not a part of one.
    bool logHas(const std::string& line) const {
        auto block = log.lastBlock();
        return std::find(block.begin(), block.end(), line) != block.end();
    }

    TargetConnection target;
    SourceConnection source;
    test::ScriptedUI ui;
    // The clock is passed in and always gives the same date and hour, so whole log blocks can be
    // compared with literal text.
    MigrationLog log{test::tempDir("engine") + "/InfoMigracao.log",
                     [] { return std::make_pair(std::string("21/12/2024"), std::string("14:05:09")); }};
    Options options = Options::defaults();
    // Declared last because members are constructed in this order: the connections, the interface
    // and the log exist before the engine receives them.
    Engine engine{target, source, ui, log};
};

}  // namespace

TEST(RunTable, TwentyEightRowsWithTheFormsBeforeTheStandardFormulas) {
    const auto& table = runTable();
    ASSERT_EQ(table.size(), 28u);
    // A set drops duplicates, so 28 entries prove that no two rows share an option.
    std::set<std::string> options;
    for (const RunRow& r : table) options.insert(r.option);
    EXPECT_EQ(options.size(), 28u);
    // Gives the index of an option in run order, or 28, the size of the table, when no row has it.
    auto pos = [&](const char* option) {
        return std::find_if(table.begin(), table.end(), [&](const RunRow& r) { return std::string(r.option) == option; }) -
               table.begin();
    };
    EXPECT_LT(pos("cb_formafarmaceutica"), pos("cb_FormulaPadrao"));
    EXPECT_EQ(pos("cb_Grupo"), 0);
    EXPECT_EQ(pos("cb_LoteUso"), 27);
    const RunRow* cliente = findRunRow("CB_CLIENTE");
    ASSERT_NE(cliente, nullptr);
    EXPECT_EQ(cliente->code, 5);
    EXPECT_STREQ(cliente->validationName, "Importar Cliente");
    // One option runs two routines in order. Clients come first because patients are only taken
    // for clients already in the target.
    ASSERT_EQ(cliente->routines.size(), 2u);
    EXPECT_STREQ(cliente->routines[0].name, "MigrarClientes");
    EXPECT_STREQ(cliente->routines[1].name, "MigrarPacientes");
    EXPECT_EQ(findRunRow("cb_nada"), nullptr);
}

TEST_F(EngineTest, NothingCheckedPreparesTheTargetOnly) {
    EXPECT_EQ(engine.btnIniciarClick(options), -1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Selecione ao menos uma opção para migrar os dados"});
    // The target is prepared before the options are looked at, so the control table is filled even
    // though no run follows.
    EXPECT_EQ(target.query("select count(*) from data.controlemigracao").first().at(0).asInt(), 20);
    EXPECT_FALSE(log.fileExists());
    EXPECT_TRUE(ui.mainWindowEnabled);
}

TEST_F(EngineTest, RefusedCleanUpDoesNotStartTheRun) {
    ui.answers = {false};
    options.setChecked("cb_Lote", true);
    EXPECT_EQ(engine.btnIniciarClick(options), -1);
    EXPECT_TRUE(ui.messages.empty());
    // A refusal leaves the choice as it was, whereas a run that took place clears it.
    EXPECT_TRUE(options.checked("cb_Lote"));
}

// Every area of the run table is built: one that fails takes its own
// failure path, the next one still runs, and the run ends idle.
TEST_F(EngineTest, AFailingAreaIsReportedAndTheRunEndsIdle) {
    options.setChecked("cb_atualizapreco", true);
    options.setChecked("cb_DefineLoteOrdem", true);
    ui.answers.push_back(true);  // view the log
    // Without a source the price update fails; the lots in order need none.
    EXPECT_EQ(engine.btnIniciarClick(options), 1);
    // Guards the index below. The failure comes first and the closing message last, with the
    // second area run between them.
    ASSERT_GE(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar atualizar preços!\r", 0), 0u) << ui.messages[0];
    EXPECT_EQ(ui.messages.back(), "Processo concluído");
    EXPECT_EQ(ui.questions.back(), "Deseja visualizar o arquivo de log?");
    EXPECT_EQ(ui.logShown, 1);
    EXPECT_TRUE(ui.mainWindowEnabled);
    EXPECT_FALSE(ui.progressVisible);
    EXPECT_TRUE(logHas("Funcionalidade: Atualizar Preços"));
    EXPECT_TRUE(logHas("Funcionalidade: Seta Lote em Ordem"));
    EXPECT_TRUE(log.fileExists());
    for (const RunRow& r : runTable()) EXPECT_FALSE(options.checked(r.option)) << r.option;
    for (const RunRow& r : runTable())
        for (const RoutineRef& routine : r.routines) EXPECT_NE(routine.fn, nullptr) << routine.name;
}

// A source out of reach is told once, naming it, with what to check; the
// areas after the first that meet it fail in the log only.
TEST_F(EngineTest, ASourceOutOfReachIsOneMessage) {
    ConnectionSettings nowhere;
    nowhere.host = "127.0.0.1";
    nowhere.port = 1;
    nowhere.database = "/dados/ORIGEM.FDB";
    try {
        source.connect(nowhere);
    } catch (const DbError&) {
    }
    for (const char* option : {"cb_Grupo", "cb_Fornecedor", "cb_Medico"}) options.setChecked(option, true);
    EXPECT_EQ(engine.btnIniciarClick(options), 3);
    ASSERT_EQ(ui.messages.size(), 2u) << ::testing::PrintToString(ui.messages);
    const std::string& m = ui.messages[0];
    EXPECT_NE(m.find("Não foi possível conectar ao banco de origem (Firebird).\rServidor: 127.0.0.1   Porta: 1   "
                     "Banco: /dados/ORIGEM.FDB\rVerifique"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("seção [Origem] do Config.Ini"), std::string::npos) << m;
    EXPECT_NE(m.find("\r\rMensagem do servidor:\r"), std::string::npos) << m;
    EXPECT_EQ(ui.messages[1], "Processo concluído");
    const auto block = log.lastBlock();
    EXPECT_EQ(std::count(block.begin(), block.end(), "Erro ao executar"), 3);
}

// An error outside a migration's own guard (here the validation query) is
// logged under the row's name; the next rows still run and the window comes back.
TEST_F(EngineTest, EscapingErrorIsLoggedAndTheRunGoesOn) {
    // Nothing is checked, so this call only prepares the target and returns -1. The message it
    // shows is cleared before the real run.
    ASSERT_EQ(engine.btnIniciarClick(options), -1);  // prepares the target
    target.exec("drop table data.controlemigracaodependencia");
    options.setChecked("chkValidaDependencia", true);
    options.setChecked("cb_Lote", true);
    options.setChecked("cb_formafarmaceutica", true);
    options.setChecked("cb_DescricaoProduto", true);
    ui.messages.clear();
    // Goes straight to the run, past the clean-up question. Each of the three checked rows fails
    // on the dropped table, which gives the count of 3.
    EXPECT_EQ(engine.IniciarMigracao(options), 3);
    ASSERT_EQ(ui.messages.size(), 4u);
    // cb_Lote was checked first, yet the forms are reported first: the order is that of the run
    // table, not that of the checking.
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO EXECUTAR 'Importar Forma Farmaceutica' !\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("controlemigracaodependencia"), std::string::npos);
    EXPECT_EQ(ui.messages[1].rfind("ERRO AO EXECUTAR 'Importar Lote' !\r", 0), 0u) << ui.messages[1];
    EXPECT_TRUE(logHas("Funcionalidade: Importar Lote"));
    EXPECT_TRUE(logHas("Erro ao executar"));
    EXPECT_TRUE(ui.mainWindowEnabled);
    EXPECT_FALSE(ui.progressVisible);
    EXPECT_FALSE(ui.bannerShown);
    // Every option of the run table is cleared, the hidden switch is not.
    EXPECT_FALSE(options.checked("cb_formafarmaceutica"));
    EXPECT_FALSE(options.checked("cb_DescricaoProduto"));
    EXPECT_TRUE(options.checked("chkValidaDependencia"));
}

TEST_F(EngineTest, LogBlockOfARun) {
    options.setChecked("cb_LoteUso", true);
    engine.btnIniciarClick(options);
    // The whole block is compared, so its two closing empty lines count as well. The target holds
    // no lots, hence 0 found and 0 written.
    const std::vector<std::string> expected = {
        std::string(50, '*'), "Inicio: 21/12/2024 Hora: 14:05:09", "", "Funcionalidade: Seta Lote em Uso",
        "Lotes Encontrados: 0 | Gravados: 0", "", "Fim:    21/12/2024 Hora: 14:05:09", std::string(50, '*'), "", ""};
    EXPECT_EQ(log.lastBlock(), expected);
}

// The clean-up deletes seven areas: Enter must not be a Yes. The options come
// back cleared before the log question, so the person sees them so.
TEST_F(EngineTest, TheCleanUpPresetsNoAndTheOptionsAreShownClearedBeforeTheLogQuestion) {
    options.setChecked("cb_LoteUso", true);
    options.setChecked("cb_formafarmaceutica", true);
    ui.answers.push_back(false);
    engine.btnIniciarClick(options);
    ASSERT_EQ(ui.questions.size(), 2u);
    // presets and questions run in parallel: entry 0 belongs to the clean-up and entry 1 to the
    // log.
    EXPECT_EQ(ui.presets[0], UserInterface::Preset::No);
    EXPECT_EQ(ui.questions[1], "Deseja visualizar o arquivo de log?");
    EXPECT_EQ(ui.presets[1], UserInterface::Preset::Yes);
    // Each entry pairs the number of questions asked so far with the options as shown at that
    // moment.
    ASSERT_EQ(ui.optionsShown.size(), 1u);
    EXPECT_EQ(ui.optionsShown[0].first, 1u);  // before the second question
    for (const RunRow& r : runTable()) EXPECT_FALSE(ui.optionsShown[0].second.checked(r.option)) << r.option;
}

TEST_F(EngineTest, AnInterruptStopsTheAreaAtTheNextRowAndClosesTheBlock) {
    source.connect(test::freshSourceDatabase("INSERT INTO T_GRUPO VALUES (1, 'MATERIA PRIMA');"
                                             "INSERT INTO T_GRUPO VALUES (2, 'EMBALAGEM');"
                                             "INSERT INTO T_GRUPO VALUES (3, 'REVENDA');"));
    options.setChecked("cb_Grupo", true);
    options.setChecked("cb_Fornecedor", true);
    // Asks for the stop from inside the progress report of the second group, so that it takes
    // effect before the third.
    ui.onProgress = [](const ProgressState& p) {
        if (p.title == "Migrar Grupos" && p.current == 2) interrupt::request(SIGTERM);
    };
    // The request is kept for the whole process, not per engine. It is cleared here so that an
    // earlier one cannot stop this run, and again afterwards so that later tests are not stopped.
    interrupt::clear();
    try {
        engine.btnIniciarClick(options);
        // Does not leave the test, so the request is still cleared below when the expected
        // exception fails to come.
        ADD_FAILURE() << "the run went on";
    } catch (const interrupt::Interrupted& stop) {
        EXPECT_EQ(stop.signal, SIGTERM);
    }
    interrupt::clear();
    const std::vector<std::string> block = log.lastBlock();
    const std::vector<std::string> expected = {
        std::string(50, '*'), "Inicio: 21/12/2024 Hora: 14:05:09", "", "Funcionalidade: Migrar Grupo",
        "Interrompido pelo usuário", "", "Fim:    21/12/2024 Hora: 14:05:09", std::string(50, '*'), "", ""};
    EXPECT_EQ(block, expected);  // no supplier entry: the run ended there
    EXPECT_FALSE(source.connected());
    EXPECT_TRUE(target.autoCommit());
    EXPECT_TRUE(ui.mainWindowEnabled);
    EXPECT_FALSE(ui.progressVisible);
    EXPECT_FALSE(ui.bannerShown);
    EXPECT_FALSE(ui.hasMessageStartingWith("Processo concluído"));
    EXPECT_EQ(ui.questions.size(), 1u);  // the clean-up only, not the log
    // Stopped before the fixed groups that close the area.
    EXPECT_EQ(target.query("select count(*) from data.grupo").first().at(0).asInt(), 2);
}

// Every source statement of an area runs in the area's snapshot, also those
// an area opens before its guarded body (the clients open theirs there),
// and the snapshot ends with the area.
TEST_F(EngineTest, EachAreaReadsTheSourceInASnapshotOfItsOwn) {
    source.connect(test::freshSourceDatabase("INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (1, 'UM');"
                                             "INSERT INTO T_GRUPO VALUES (1, 'MATERIA PRIMA');"));
    std::vector<std::string> fora;
    int abertos = 0;
    source.setOpenedHook([&](const std::string& sql) {
        ++abertos;
        if (!source.inSnapshot()) fora.push_back(sql.substr(0, sql.find('\n')));
    });
    options.setChecked("cb_Grupo", true);
    options.setChecked("cb_Cliente", true);
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << ::testing::PrintToString(ui.messages);
    source.setOpenedHook(nullptr);
    EXPECT_GE(abertos, 3);
    EXPECT_TRUE(fora.empty()) << ::testing::PrintToString(fora);
    EXPECT_FALSE(source.inSnapshot());
}
