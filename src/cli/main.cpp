// redoderivi-cli: the migration run from a terminal or a script.

#include "CliArguments.h"
#include "Ensaio.h"
#include "TerminalUI.h"

#include "data/ConfigIni.h"
#include "data/Interrupt.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/Startup.h"
#include "migration/engine/Verificacao.h"
#include "platform/Paths.h"
#include "platform/Terminal.h"

#include <csignal>
#include <deque>
#include <exception>
#include <iostream>
#include <optional>

namespace {

constexpr int kSucceeded = 0;
constexpr int kMigrationFailed = 1;
constexpr int kCannotRun = 2;

// As a shell reports a program ended by the signal.
int interruptedStatus(int signal) { return 128 + (signal > 0 ? signal : SIGTERM); }

// Checking a box runs its click handler; the formula boxes share one.
void clickOption(rd::Engine& engine, rd::Options& options, const std::string& option) {
    if (option == "cb_Produto") engine.cb_ProdutoClick(options);
    else if (option == "cb_FormulaPadrao" || option == "cb_FormulaPadraoOficinais" ||
             option == "cb_FormulaPadraoConjugada")
        engine.cb_FormulaPadraoClick(options);
}

int run(const rd::cli::CliArguments& args) {
    rd::cli::TerminalUI ui(args.answerYes, std::deque<std::string>(args.inputs.begin(), args.inputs.end()));

    rd::MigrationLog log;
    try {
        // A check keeps no record: it leaves the working folder as it was.
        if (!args.check) log.CarregarLog();
    } catch (const std::exception& e) {
        std::cerr << "redoderivi-cli: " << e.what() << '\n';
        return kCannotRun;
    }

    const rd::ConfigIni ini(args.configPath.empty() ? rd::ConfigIni::besideExecutable() : args.configPath);
    rd::ConfigSettings settings = ini.read();
    if (!rd::MostrarConfiguracao(settings, ui)) {
        std::cerr << "redoderivi-cli: " << ini.path() << (ini.exists() ? " is incomplete" : " not found") << '\n';
        return kCannotRun;
    }

    // A rehearsal stops at the first interrupt too, so that its copy is dropped.
    std::optional<rd::interrupt::RunScope> rehearsing;
    if (args.rehearse) rehearsing.emplace();
    // Declared before the target connection, so that it goes after it.
    std::optional<rd::cli::BancoEnsaio> ensaio;

    rd::SourceConnection source;
    rd::TargetConnection target;
    bool sourceOpen = rd::ConectarOrigem(settings, source, ui);
    // The target reads the file again, as the window does when it connects.
    rd::ConfigSettings destino = ini.read();
    const std::string bancoDestino = destino.destinoBanco;
    if (args.rehearse && sourceOpen) {
        try {
            ensaio.emplace(destino.target());
        } catch (const std::exception& e) {
            std::cerr << "redoderivi-cli: " << e.what() << '\n';
            return kCannotRun;
        }
        std::cout << "Ensaio: o banco \"" << destino.destinoBanco << "\" foi copiado para \"" << ensaio->nome()
                  << "\"; a migração vai para a cópia.\n"
                  << std::flush;
        destino.destinoBanco = ensaio->nome();
        if (rd::interrupt::requested() >= 0) return interruptedStatus(rd::interrupt::requested());
    }
    bool targetOpen = rd::ConectarDestino(destino, target, ui);
    if (!sourceOpen || !targetOpen) return kCannotRun;

    rd::Engine engine(target, source, ui, log);
    engine.setOrigem(settings.source());
    if (ensaio)
        engine.setEnsaio("Ensaio: a migração foi feita na cópia \"" + ensaio->nome() + "\" do banco \"" +
                         bancoDestino + "\", descartada ao fim; o banco de destino não foi alterado.");
    rd::Options options = rd::Options::defaults();
    for (const std::string& option : args.options) {
        options.setChecked(option, true);
        try {
            clickOption(engine, options, option);
        } catch (const std::exception& e) {
            // As the window's default error handler: shown, and the box stays checked.
            ui.message(e.what());
        }
    }
    for (const auto& [control, value] : args.sets) options.setText(control, value);

    if (args.check) {
        const std::vector<rd::Problema> problemas = rd::Verificar(source, target, options);
        std::cout << rd::DescreverProblemas(problemas) << '\n';
        return problemas.empty() ? kSucceeded : kMigrationFailed;
    }

    // The copy goes once the run is over, whatever its end.
    const auto done = [&](int status) {
        if (!engine.relatorio().empty())
            std::cout << "Relatório: " << rd::platform::absolutePath(engine.relatorio()) << '\n'
                      << std::flush;
        if (!ensaio) return status;
        target.disconnect();
        try {
            ensaio->descartar();
            std::cout << "Ensaio: a cópia \"" << ensaio->nome() << "\" foi removida.\n" << std::flush;
        } catch (const std::exception& e) {
            std::cerr << "redoderivi-cli: a cópia \"" << ensaio->nome() << "\" do ensaio não foi removida: " << e.what()
                      << '\n';
            return status == kSucceeded ? kMigrationFailed : status;
        }
        return status;
    };
    int failures;
    try {
        failures = engine.btnIniciarClick(options);
    } catch (const std::exception& e) {
        ui.message(e.what());
        return done(kMigrationFailed);
    } catch (const rd::interrupt::Interrupted& stop) {
        return done(interruptedStatus(stop.signal));
    }
    // A stop asked for after the last row: the run ended, the status still says so.
    if (rd::interrupt::requested() >= 0) return done(interruptedStatus(rd::interrupt::requested()));
    if (failures < 0) return done(kMigrationFailed);  // the run did not start
    return done(failures == 0 ? kSucceeded : kMigrationFailed);
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C or SIGTERM during a run stops it at the next row; a second one,
    // or one while no run works, ends the program at once.
    rd::interrupt::watchSignals([](int signal) {
        if (!rd::interrupt::runActive() || rd::interrupt::requested() >= 0) std::_Exit(interruptedStatus(signal));
        rd::interrupt::request(signal);
    });
    rd::platform::useUtf8Console();
    rd::cli::CliArguments args;
    try {
        args = rd::cli::CliArguments::parse(rd::platform::arguments(argc, argv));
    } catch (const rd::cli::UsageError& e) {
        std::cerr << "redoderivi-cli: " << e.what() << "\n\n" << rd::cli::CliArguments::usage();
        return kCannotRun;
    }
    if (args.help) {
        std::cout << rd::cli::CliArguments::usage();
        return kSucceeded;
    }
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::cerr << "redoderivi-cli: " << e.what() << '\n';
        return kCannotRun;
    }
}
