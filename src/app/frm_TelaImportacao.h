#pragma once

#include "data/ConfigIni.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QTabWidget;

namespace rd {
class Engine;
}

namespace rd::app {

class StatusBanner;
class TelaProgresso;
class frm_ConfigIni;

// "Tela Importação - Orbisa Postgres": connection settings, the migration
// options and their parameters, and the three buttons. Every control's
// object name is its name in the run, so the options snapshot is read from
// the widgets by name. The window only shows and asks; the run is the
// engine's.
class frm_TelaImportacao : public QWidget, public UserInterface {
    Q_OBJECT
public:
    using LogOpener = std::function<void(const QString& path)>;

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
    // without waiting.
    void VisualizarLog(const std::string& path);
    // Tests open the log elsewhere.
    void setLogOpener(LogOpener opener) { logOpener_ = std::move(opener); }
    static void openInTextViewer(const QString& path);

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
    bool askYesNo(const std::string& text) override;
    std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                     const std::string& value) override;
    void MostrarProgresso() override;
    void EsconderProgresso() override;
    void MostrarAviso(const std::string& text) override;
    void FecharAviso() override;
    void processEvents() override;
    void setMainWindowEnabled(bool enabled) override;
    void showLog(const std::string& path, const std::vector<std::string>& block) override;

public slots:
    void btnIniciarClick();
    void btnVisualizaLogClick();
    void btnConfigurarIniClick();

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

    LogOpener logOpener_;
    bool startupDone_ = false;
    bool shownOnce_ = false;
    bool running_ = false;
};

}  // namespace rd::app
