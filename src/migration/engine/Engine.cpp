#include "migration/engine/Engine.h"

#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RelatorioHtml.h"
#include "migration/engine/RunTable.h"
#include "data/ConnectionFailure.h"
#include "data/Interrupt.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <filesystem>

namespace rd {
namespace {

// "Inicio: 21/12/2024 Hora: 14:05:09" as "21/12/2024 14:05:09": the report
// keeps the times the log block shows.
std::string momentoDoLog(const std::vector<std::string>& bloco, const std::string& prefixo) {
    for (const std::string& linha : bloco) {
        if (linha.rfind(prefixo, 0) != 0) continue;
        std::string resto = linha.substr(prefixo.size());
        const std::size_t hora = resto.find(" Hora: ");
        if (hora != std::string::npos) resto.replace(hora, 7, " ");
        return resto;
    }
    return "";
}

}  // namespace

void Engine::gravarRelatorio(Context& ctx) {
    relatorio_.clear();
    const std::vector<std::string> bloco = log_.lastBlock();
    ctx.registro.inicio = momentoDoLog(bloco, "Inicio: ");
    ctx.registro.fim = momentoDoLog(bloco, "Fim:    ");
    ctx.registro.ensaio = ensaio_;
    try {
        relatorio_ = GravarRelatorio(ctx.registro, std::filesystem::path(log_.path()).parent_path().string());
    } catch (const std::exception& e) {
        // The run and its log stand without the report.
        ui_.message(e.what());
    }
}

int Engine::btnIniciarClick(Options& options) {
    interrupt::RunScope running;
    const auto stopped = [&] {
        try {
            target_.rollback();
        } catch (const std::exception&) {
        }
        source_.disconnect();
    };
    try {
        // A target out of reach is told once, in the person's words, before
        // the preparation's steps each meet it.
        target_.exec("select 1");
        if (!MigrationControl(target_, ui_).PrepararBancoDestino()) return -1;
        interrupt::throwIfRequested();
    } catch (const std::exception& e) {
        if (!interrupt::pending()) {
            ui_.message(textoDaFalha(e));
            return -1;
        }
        // The statement that failed was cancelled by the stop.
        try {
            interrupt::throwIfRequested();
        } catch (interrupt::Interrupted&) {
            stopped();
            throw;
        }
    } catch (interrupt::Interrupted&) {
        stopped();
        throw;
    }
    return IniciarMigracao(options);
}

int Engine::IniciarMigracao(Options& options) {
    if (!ExisteOpcaoMarcada(options)) {
        ui_.message("Selecione ao menos uma opção para migrar os dados");
        return -1;
    }
    interrupt::RunScope running;
    ui_.setMainWindowEnabled(false);
    Context ctx{target_, source_, ui_, log_, options};
    const RunRow* current = nullptr;  // the area working when a stop comes
    try {
        ui_.IniciarProgresso("Carregando...", "0");
        ui_.MostrarProgresso();
        log_.IniciarLog();
        MigrationControl control(target_, ui_);
        const bool validaDependencia = options.checked("chkValidaDependencia");
        for (const RunRow& row : runTable()) {
            if (!options.checked(row.option)) continue;
            interrupt::throwIfRequested();
            current = &row;
            // An error that escapes a row is reported under the row's name and
            // the run goes on with the next one.
            try {
                if (!control.ValidarFuncionalidade(row.code, row.validationName, validaDependencia)) continue;
                for (const RoutineRef& routine : row.routines) {
                    ctx.registro.abrirArea(row.caption, log_.lines().size());
                    if (routine.fn) {
                        routine.fn(ctx);
                    } else {
                        log_.GravarLog(row.validationName, "Não disponível nesta versão");
                        ctx.registro.falhou("Não disponível nesta versão");
                        ui_.message(std::string("A funcionalidade '") + row.caption +
                                    "' ainda não está disponível nesta versão.");
                        ++ctx.failures;
                    }
                    ctx.registro.fecharArea(log_.lines());
                }
            } catch (const std::exception& e) {
                if (interrupt::pending()) interrupt::throwIfRequested();  // cancelled by the stop
                try {
                    target_.rollback();
                } catch (const std::exception&) {
                }
                ctx.registro.abrirArea(row.caption, log_.lines().size());
                log_.GravarLog(row.validationName, "Erro ao executar");
                ctx.registro.falhou(e.what());
                ctx.registro.fecharArea(log_.lines());
                avisarFalha(ctx, std::string("ERRO AO EXECUTAR '") + row.validationName + "' !\r", e);
                ++ctx.failures;
            }
            current = nullptr;
        }
        log_.FinalizarLog();
        gravarRelatorio(ctx);
    } catch (interrupt::Interrupted& stop) {
        // Stopped: nothing half-written stays open, the block is closed, the
        // source is let go by this side, and the front-end ends the program.
        try {
            target_.rollback();
        } catch (const std::exception&) {
        }
        try {
            if (current && !stop.logged) log_.GravarLog(current->validationName, "Interrompido pelo usuário");
            ctx.registro.fecharArea(log_.lines(), current != nullptr);
            log_.FinalizarLog();
            gravarRelatorio(ctx);
        } catch (const std::exception&) {
        }
        ui_.FecharAviso();
        ui_.EsconderProgresso();
        ui_.setMainWindowEnabled(true);
        source_.disconnect();
        throw;
    } catch (const std::exception& e) {
        ui_.message(textoDaFalha(e));
        ++ctx.failures;
    }
    // Whatever happened above, the run ends idle: progress hidden, window usable.
    ui_.EsconderProgresso();
    ui_.setMainWindowEnabled(true);
    ui_.message("Processo concluído");
    DesmarcarOpcoes(options);
    ui_.optionsChanged(options);
    if (ui_.askYesNo("Deseja visualizar o arquivo de log?")) ui_.showLog(log_.path(), log_.lastBlock());
    return ctx.failures;
}

bool Engine::ExisteOpcaoMarcada(const Options& options) {
    for (const RunRow& row : runTable())
        if (options.checked(row.option)) return true;
    return false;
}

// Every option of the run table is cleared: one left checked would run
// again unasked at the next press.
void Engine::DesmarcarOpcoes(Options& options) {
    for (const RunRow& row : runTable()) options.setChecked(row.option, false);
}

}  // namespace rd
