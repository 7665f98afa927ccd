#include "migration/engine/Engine.h"

#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RelatorioHtml.h"
#include "migration/engine/Requisitos.h"
#include "migration/engine/RunTable.h"
#include "data/ConnectionFailure.h"
#include "data/Interrupt.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <chrono>
#include <filesystem>
#include <set>

namespace rd {
namespace {

// "Inicio: 21/12/2024 Hora: 14:05:09" as "21/12/2024 14:05:09": the report
// keeps the times the log block shows.
std::string momentoDoLog(const std::vector<std::string>& bloco, const std::string& prefixo) {
    for (const std::string& linha : bloco) {
        // rfind from position 0 matches only at the start of the line, so a prefix further inside
        // a log text is passed over.
        if (linha.rfind(prefixo, 0) != 0) continue;
        std::string resto = linha.substr(prefixo.size());
        const std::size_t hora = resto.find(" Hora: ");
        if (hora != std::string::npos) resto.replace(hora, 7, " ");
        return resto;
    }
    return "";
}

// "host / database": no user, no password.
std::string lado(const ConnectionSettings& s) {
    std::string onde = s.host.empty() ? std::string("(local)") : s.host;
    if (s.port > 0) onde += ":" + std::to_string(s.port);
    return onde + " / " + s.database;
}

// The options run and the page texts their areas read, as they stood.
void opcoesDaExecucao(const Options& options, RegistroExecucao& registro) {
    std::set<std::string> vistos;
    for (const RunRow& row : runTable()) {
        if (!options.checked(row.option)) continue;
        registro.opcoes.push_back(row.caption);
        for (const RoutineRef& rotina : row.routines)
            if (const requisitos::Area* area = requisitos::daRotina(rotina.name))
                for (const requisitos::Parametro& p : area->parametros)
                    if (vistos.insert(p.controle).second)
                        registro.parametros.emplace_back(p.rotulo, options.text(p.controle));
    }
}

}  // namespace

void Engine::gravarRelatorio(Context& ctx) {
    relatorio_.clear();
    const std::vector<std::string> bloco = log_.lastBlock();
    ctx.registro.inicio = momentoDoLog(bloco, "Inicio: ");
    ctx.registro.fim = momentoDoLog(bloco, "Fim:    ");
    ctx.registro.ensaio = ensaio_;
    ctx.registro.origem = lado(origem_);
    ctx.registro.destino = lado(target_.settings());
    opcoesDaExecucao(ctx.options, ctx.registro);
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
    ctx.registro.armazenadas = [this] { return target_.stats().rowsStored; };
    const RunRow* current = nullptr;  // the area working when a stop comes
    // A failure before the area's log entry leaves the rows it had found
    // only in its progress total.
    std::chrono::system_clock::time_point progresso{};
    const auto abrir = [&](const char* caption) {
        ctx.registro.abrirArea(caption, log_.lines().size());
        progresso = ui_.progress().start;
    };
    const auto fechar = [&](bool interrompida) {
        if (ctx.registro.fecharArea(log_.lines(), interrompida) && ui_.progress().start != progresso)
            ctx.registro.lidasSeFaltam(ui_.progress().total);
    };
    try {
        ui_.IniciarProgresso("Carregando...", "0");
        ui_.MostrarProgresso();
        log_.IniciarLog();
        // A rehearsal's block says so before its first area.
        if (!ensaio_.empty()) log_.GravarLinha(ensaio_);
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
                    abrir(row.caption);
                    if (routine.fn) {
                        // All of an area's reads see the source at one moment.
                        const SourceConnection::Snapshot leitura(source_);
                        routine.fn(ctx);
                    } else {
                        log_.GravarLog(row.validationName, "Não disponível nesta versão");
                        ctx.registro.falhou("Não disponível nesta versão");
                        ui_.message(std::string("A funcionalidade '") + row.caption +
                                    "' ainda não está disponível nesta versão.");
                        ++ctx.failures;
                    }
                    fechar(false);
                }
            } catch (const std::exception& e) {
                if (interrupt::pending()) interrupt::throwIfRequested();  // cancelled by the stop
                try {
                    target_.rollback();
                } catch (const std::exception&) {
                }
                abrir(row.caption);
                log_.GravarLog(row.validationName, "Erro ao executar");
                ctx.registro.falhou(e.what());
                fechar(false);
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
            fechar(current != nullptr);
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
