#pragma once

#include "data/ConfigIni.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

class QLabel;
class QMessageBox;
class QTabWidget;
class QTimer;

namespace rd {
class Engine;
}

namespace rd::app {

class LogViewer;
class ReportViewer;
class StatusBanner;
class TelaProgresso;
class frm_ConfigIni;

// "Tela Importação - Orbisa Postgres": connection settings, the migration
// options and their parameters, and the three buttons. Every control's
// object name is its name in the run, so the options snapshot is read from
// the widgets by name. The window only shows and asks; the run is the
// engine's: it works on a thread of its own, and every call it makes into
// this interface is carried out on the window's thread, waiting for the
// answer, so the window keeps painting while a statement waits on the server.
class frm_TelaImportacao : public QWidget, public UserInterface {
    Q_OBJECT
public:
    // Opens the log in another program; false when none could.
    using LogOpener = std::function<bool(const QString& path)>;

    // `configPath` is Config.Ini beside the executable; `logPath` the log in
    // the working directory.
    explicit frm_TelaImportacao(std::string configPath = ConfigIni::besideExecutable(),
                                std::string logPath = MigrationLog::fileName(), QWidget* parent = nullptr);
    ~frm_TelaImportacao() override;

    // The options and parameters as the widgets hold them, and back.
    Options snapshot() const;
    void applyOptions(const Options& options);

    bool LerConfiguracao();
    bool MostrarConfiguracao();
    void Conectar();
    // The log in the system's text viewer, started without a shell and
    // without waiting; in a viewer of the window's own when none opens it.
    void VisualizarLog(const std::string& path);
    // Tests open the log elsewhere. An opener that returns nothing counts as
    // having opened it.
    template <typename F>
    void setLogOpener(F opener) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const QString&>>)
            logOpener_ = [opener](const QString& path) mutable {
                opener(path);
                return true;
            };
        else
            logOpener_ = std::move(opener);
    }
    static bool openInTextViewer(const QString& path);
    LogViewer* logViewer() const { return logViewer_; }

    // The report in the desktop's browser; in a viewer of the window's own
    // when none opens it. Tests open it elsewhere (true: opened).
    void AbrirRelatorio(const QString& path);
    void setReportOpener(LogOpener opener) { reportOpener_ = std::move(opener); }
    static bool openInBrowser(const QString& path);
    ReportViewer* reportViewer() const { return reportViewer_; }
    // The report of the last run made from this window; empty before one.
    const std::string& relatorio() const { return relatorio_; }

    // SIGTERM, SIGINT, and on Windows the console and session events: during
    // a run it cancels what the run waits on, stops it and closes the window
    // after it; idle, the window closes at once. Either way the program then
    // ends with 128 + the signal; a second signal while the run stops ends it
    // at once.
    void terminate(int signal);
    // What the program ends with: 0, 128 + the signal after one, 130 after
    // the person stopped a run by closing the window.
    int exitStatus() const { return exitStatus_; }

    bool startupDone() const { return startupDone_; }
    bool running() const { return running_; }
    const ConfigSettings& settings() const { return settings_; }
    TargetConnection& target() { return target_; }
    SourceConnection& source() { return source_; }
    MigrationLog& log() { return log_; }
    TelaProgresso* progresso() const { return progresso_; }
    frm_ConfigIni* configDialog() const { return configIni_; }
    StatusBanner* aviso() const { return aviso_.get(); }

    // UserInterface
    void message(const std::string& text) override;
    bool askYesNo(const std::string& text, Preset preset = Preset::Yes) override;
    std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                     const std::string& value) override;
    void MostrarProgresso() override;
    void EsconderProgresso() override;
    void MostrarAviso(const std::string& text) override;
    void FecharAviso() override;
    void processEvents() override;
    void setMainWindowEnabled(bool enabled) override;
    void showLog(const std::string& path, const std::vector<std::string>& block) override;
    void optionsChanged(const Options& options) override;

public slots:
    void btnIniciarClick();
    void btnVisualizaLogClick();
    void btnConfigurarIniClick();
    void btnVerificarClick();
    void btnAbrirRelatorioClick();

    void cb_atualizaprecoClick();
    void cb_GrupoClick();
    void cb_ProdutoClick();
    void cb_MedicoClick();
    void cb_ClienteClick();
    void cb_FormulaPadraoClick();
    void cb_LoteClick();
    void cb_LoteHomeopatiaClick();
    void cb_LoteSemiAcabadoClick();
    void cb_LoteEmbalagemClick();
    void cb_vendaClick();
    void cb_enderecoEntregaClienteClick();
    void cb_formafarmaceuticaClick();
    void cb_ConvenioClick();
    void cb_AcabadoClick();
    void cb_CodigoBarraClick();
    void cb_DescricaoProdutoClick();
    void cb_CustoVendaProdutoClick();

protected:
    void progressChanged(const ProgressState& state) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildInfoPanel();
    QWidget* buildOptionsPanel();
    QWidget* buildButtons();
    void connectHandlers();
    bool isChecked(const char* box) const;
    void selectPageWhenChecked(const char* box, int page);
    void lookup(void (Engine::*fill)(Options&));

    bool onRunThread() const;
    // Runs `f` on the window's thread and waits for it.
    void onWindowThread(const std::function<void()>& f);
    // A dialog the run waited on has closed: a stop asked for meanwhile ends the run here.
    void afterDialog() const;
    // Stops the run at its next row; the dialogs it waits on close.
    void stopRun(int signal);
    void showProgress();
    // The clock of the progress window, what the run waits for or that it
    // stops, in the progress window and the banner.
    void mostrarSituacao();
    // The run's thread waits here while the person is asked whether to stop.
    void holdWhileAsked();
    void setHeld(bool held);
    // Before a dialog the run asks for: after the stop question, and not at all once stopped.
    void beforeDialog();
    void closeStopQuestion();

    std::string configPath_;
    ConfigSettings settings_;
    TargetConnection target_;
    SourceConnection source_;
    MigrationLog log_;

    QLabel* lblHostOrigem_ = nullptr;
    QLabel* lblBancoOrigem_ = nullptr;
    QLabel* lblPortaOrigem_ = nullptr;
    QLabel* lblHostDestino_ = nullptr;
    QLabel* lblBancoDestino_ = nullptr;
    QLabel* lblPortaDestino_ = nullptr;
    QTabWidget* pgcFramePrincipal_ = nullptr;
    frm_ConfigIni* configIni_ = nullptr;
    TelaProgresso* progresso_ = nullptr;
    std::unique_ptr<StatusBanner> aviso_;
    bool avisoProprio_ = false;  // the banner is the window's own, for a wait
    LogViewer* logViewer_ = nullptr;
    ReportViewer* reportViewer_ = nullptr;
    std::string relatorio_;

    // The run's latest progress, drawn by the window's thread when it comes to it.
    std::mutex progressMutex_;
    ProgressState pendingProgress_;
    bool progressPosted_ = false;

    QTimer* relogio_ = nullptr;
    std::atomic<bool> held_{false};
    std::mutex holdMutex_;
    std::condition_variable holdCv_;
    QPointer<QMessageBox> stopQuestion_;
    bool stopping_ = false;
    bool signalled_ = false;  // a signal has stopped the run
    int exitStatus_ = 0;

    LogOpener logOpener_;
    LogOpener reportOpener_;
    bool startupDone_ = false;
    bool shownOnce_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
};

}  // namespace rd::app
