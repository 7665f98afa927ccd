/*
 * Runs the main window: it collects the options, connects both servers, starts the migration and
 * serves as the engine's user interface. The migration works on its own thread while a nested
 * event loop in btnIniciarClick() keeps the window alive. Calls the engine makes from that thread
 * pass through onWindowThread(), which waits for the window's thread; row progress is queued
 * instead. A stop is a request that the run notices at its next row or dialog and turns into an
 * exception. Options travel as a snapshot taken from the widgets and are written back afterwards.
 */
#include "frm_TelaImportacao.h"

#include "Dialogs.h"
#include "LogViewer.h"
#include "MaskedEdit.h"
#include "OptionBoxes.h"
#include "ParameterPages.h"
#include "ReportViewer.h"
#include "StatusBanner.h"
#include "TelaProgresso.h"
#include "frm_ConfigIni.h"
#include "migration/engine/Verificacao.h"
#include "migration/engine/RunTable.h"
#include "migration/engine/Engine.h"
#include "migration/engine/RelatorioHtml.h"
#include "migration/engine/Startup.h"
#include "data/Interrupt.h"
#include "data/ServerWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace rd::app {

namespace {

// A wait shorter than this is a statement like any other.
constexpr std::chrono::seconds kEsperaVisivel{1};
const char* const kInterrompendo = "Interrompendo a migração...";

// As a shell reports a program ended by the signal; the person's own stop
// counts as an interrupt from the keyboard.
int interruptedStatus(int signal) { return 128 + (signal > 0 ? signal : SIGINT); }

QFont boldFont(QFont f) {
    f.setBold(true);
    return f;
}

// The placeholder stays until MostrarConfiguracao() either fills the label or clears it.
QLabel* valueLabel(const char* name, QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("Não Definido"), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(boldFont(l->font()));
    return l;
}

}  // namespace

frm_TelaImportacao::frm_TelaImportacao(std::string configPath, std::string logPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      configPath_(std::move(configPath)),
      log_(std::move(logPath)),
      logOpener_(&frm_TelaImportacao::openInTextViewer) {
    setObjectName(QStringLiteral("frm_TelaImportacao"));
    setWindowTitle(QStringLiteral("Tela Importação - Orbisa Postgres"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    layout->addWidget(buildInfoPanel());
    layout->addWidget(buildOptionsPanel());
    pgcFramePrincipal_ = buildParameterPages(this);
    pgcFramePrincipal_->setMinimumSize(731, 392);
    layout->addWidget(pgcFramePrincipal_, 1);
    layout->addWidget(buildButtons());
    // Comes after the options panel and the pages are built, since the check boxes are looked up
    // by object name among the window's children.
    connectHandlers();

    configIni_ = new frm_ConfigIni(configPath_, this);
    progresso_ = new TelaProgresso(this);
    relogio_ = new QTimer(this);
    // Ticks only during a run, four times a second, to move the clock and notice waits on a
    // server.
    relogio_->setInterval(250);
    connect(relogio_, &QTimer::timeout, this, &frm_TelaImportacao::mostrarSituacao);

    setFixedSize(QSize(739, 643).expandedTo(layout->sizeHint()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    pgcFramePrincipal_->setCurrentIndex(0);
    // Only reads and shows the settings; connecting is left to the first showEvent().
    LerConfiguracao();
    try {
        // A failure here is reported but does not keep the window from opening.
        log_.CarregarLog();
    } catch (const std::exception& e) {
        message(e.what());
    }
    pgcFramePrincipal_->setCurrentIndex(0);
}

frm_TelaImportacao::~frm_TelaImportacao() = default;

QWidget* frm_TelaImportacao::buildInfoPanel() {
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumSize(730, 69);

    lblHostOrigem_ = valueLabel("lblHostOrigem", panel);
    lblBancoOrigem_ = valueLabel("lblBancoOrigem", panel);
    lblBancoOrigem_->setFixedWidth(250);  // a long path is read in the tooltip
    lblPortaOrigem_ = valueLabel("lblPortaOrigem", panel);
    lblHostDestino_ = valueLabel("lblHostDestino", panel);
    lblBancoDestino_ = valueLabel("lblBancoDestino", panel);
    lblPortaDestino_ = valueLabel("lblPortaDestino", panel);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(6);
    auto* title = new QLabel(QStringLiteral("Informações Migração"), panel);
    title->setFont(boldFont(title->font()));
    grid->addWidget(title, 0, 0, 1, 4);
    const struct {
        const char* caption;
        QLabel* value;
        int row, column;
    } pairs[] = {
        {"Host Origem:", lblHostOrigem_, 1, 0},   {"Banco Origem:", lblBancoOrigem_, 2, 0},
        {"Porta Origem:", lblPortaOrigem_, 3, 0}, {"Host Destino:", lblHostDestino_, 1, 3},
        {"Banco Destino:", lblBancoDestino_, 2, 3}, {"Porta Destino:", lblPortaDestino_, 3, 3},
    };
    // The caption goes in the pair's column and the value in the next one: the source fills
    // columns 0 and 1, the target 3 and 4, and column 2 is the gap between them.
    for (const auto& p : pairs) {
        grid->addWidget(new QLabel(QString::fromUtf8(p.caption), panel), p.row, p.column);
        grid->addWidget(p.value, p.row, p.column + 1);
    }
    grid->setColumnMinimumWidth(2, 40);
    grid->setColumnStretch(4, 1);
    return panel;
}

QWidget* frm_TelaImportacao::buildOptionsPanel() {
    auto* pnl1 = new QFrame(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFrameShape(QFrame::StyledPanel);
    pnl1->setMinimumSize(730, 149);
    auto* grid = new QGridLayout(pnl1);
    grid->setContentsMargins(12, 2, 8, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    auto* title = new QLabel(QStringLiteral("Opçoes de Migração"), pnl1);
    title->setFont(boldFont(title->font()));
    grid->addWidget(title, 0, 0, 1, 4);
    addOptionBoxes(pnl1, grid);
    return pnl1;
}

QWidget* frm_TelaImportacao::buildButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The table ties each button's object name and caption to its handler; the order here is the
    // order on screen.
    const struct {
        const char* name;
        const char* caption;
        void (frm_TelaImportacao::*handler)();
    } buttons[] = {
        {"btnIniciar", "&Iniciar Migração de Dados", &frm_TelaImportacao::btnIniciarClick},
        {"btnVisualizaLog", "&Visualizar Log", &frm_TelaImportacao::btnVisualizaLogClick},
        {"btnConfigurarIni", "&Configurar .Ini", &frm_TelaImportacao::btnConfigurarIniClick},
        {"btnVerificar", "Ve&rificar", &frm_TelaImportacao::btnVerificarClick},
        {"btnAbrirRelatorio", "Abrir Relat&ório", &frm_TelaImportacao::btnAbrirRelatorioClick},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), row);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setFont(boldFont(button->font()));
        // The check and the report are smaller buttons, so the row stays near the window's width.
        const std::string name = b.name;
        const int width = name == "btnVerificar" || name == "btnAbrirRelatorio" ? 120 : 240;
        // The width is a minimum, so a caption that needs more room in the current font is not
        // cut.
        button->setFixedSize(QSize(width, 25).expandedTo(button->sizeHint()));
        connect(button, &QPushButton::clicked, this, b.handler);
        layout->addWidget(button);
    }
    return row;
}

void frm_TelaImportacao::connectHandlers() {
    // Several boxes may share a handler, as the three formula boxes do; the handler then looks at
    // the boxes itself, because it is not told which one was clicked.
    const struct {
        const char* box;
        void (frm_TelaImportacao::*handler)();
    } handlers[] = {
        {"cb_atualizapreco", &frm_TelaImportacao::cb_atualizaprecoClick},
        {"cb_Grupo", &frm_TelaImportacao::cb_GrupoClick},
        {"cb_GrupoAcabado", &frm_TelaImportacao::cb_GrupoClick},
        {"chkControlados", &frm_TelaImportacao::cb_GrupoClick},
        {"cb_Produto", &frm_TelaImportacao::cb_ProdutoClick},
        {"cb_Medico", &frm_TelaImportacao::cb_MedicoClick},
        {"cb_Cliente", &frm_TelaImportacao::cb_ClienteClick},
        {"cb_FormulaPadrao", &frm_TelaImportacao::cb_FormulaPadraoClick},
        {"cb_FormulaPadraoOficinais", &frm_TelaImportacao::cb_FormulaPadraoClick},
        {"cb_FormulaPadraoConjugada", &frm_TelaImportacao::cb_FormulaPadraoClick},
        {"cb_Lote", &frm_TelaImportacao::cb_LoteClick},
        {"cb_LoteHomeopatia", &frm_TelaImportacao::cb_LoteHomeopatiaClick},
        {"cb_LoteSemiAcabado", &frm_TelaImportacao::cb_LoteSemiAcabadoClick},
        {"cb_LoteEmbalagem", &frm_TelaImportacao::cb_LoteEmbalagemClick},
        {"cb_venda", &frm_TelaImportacao::cb_vendaClick},
        {"cb_enderecoEntregaCliente", &frm_TelaImportacao::cb_enderecoEntregaClienteClick},
        {"cb_formafarmaceutica", &frm_TelaImportacao::cb_formafarmaceuticaClick},
        {"cb_Convenio", &frm_TelaImportacao::cb_ConvenioClick},
        {"cb_Acabado", &frm_TelaImportacao::cb_AcabadoClick},
        {"cb_CodigoBarra", &frm_TelaImportacao::cb_CodigoBarraClick},
        {"cb_DescricaoProduto", &frm_TelaImportacao::cb_DescricaoProdutoClick},
        {"cb_CustoVendaProduto", &frm_TelaImportacao::cb_CustoVendaProdutoClick},
    };
    // Uses clicked and not toggled: setChecked() does not emit clicked, so applyOptions() can set
    // boxes without turning pages or starting lookups. The names must match the boxes' object
    // names, since a null from findChild() would leave the handler unconnected.
    for (const auto& h : handlers)
        connect(findChild<QCheckBox*>(QString::fromLatin1(h.box)), &QCheckBox::clicked, this, h.handler);
}

// ---- options snapshot ----

Options frm_TelaImportacao::snapshot() const {
    // Starts from the defaults, so an option with no matching check box or edit keeps its default
    // value.
    Options options = Options::defaults();
    for (const std::string& name : options.names()) {
        // An option and its widget are paired by name alone; renaming one side breaks the link
        // without a compile error.
        QWidget* w = findChild<QWidget*>(QString::fromStdString(name));
        if (auto* box = qobject_cast<QCheckBox*>(w))
            options.setChecked(name, box->isChecked());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            options.setText(name, maskedText(edit));
    }
    return options;
}

void frm_TelaImportacao::applyOptions(const Options& options) {
    for (const std::string& name : options.names()) {
        QWidget* w = findChild<QWidget*>(QString::fromStdString(options.canonicalName(name)));
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(options.checked(name));
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Compares in the masked form, as snapshot() reads it, and leaves an edit alone when
            // it already shows the value.
            if (maskedText(edit) != options.text(name)) setMaskedText(edit, options.text(name));
        }
    }
}

// ---- start-up and configuration ----

bool frm_TelaImportacao::LerConfiguracao() {
    try {
        settings_ = ConfigIni(configPath_).read();
    } catch (const std::exception& e) {
        // Drops the earlier settings, so that a failed read cannot leave old servers in use under
        // a file that no longer gives them.
        settings_ = ConfigSettings{};
        message(e.what());
    }
    // Also returns whether the settings are complete, which Conectar() uses to decide on the
    // target.
    return MostrarConfiguracao();
}

bool frm_TelaImportacao::MostrarConfiguracao() {
    const ConfigSettings& s = settings_;
    if (s.complete()) {
        lblHostOrigem_->setText(QString::fromStdString(s.origemHost));
        lblPortaOrigem_->setText(QString::fromStdString(s.origemPorta));
        lblBancoOrigem_->setText(QString::fromStdString(s.origemBanco));
        lblBancoOrigem_->setToolTip(QString::fromStdString(s.origemBanco));
        lblHostDestino_->setText(QString::fromStdString(s.destinoHost));
        lblPortaDestino_->setText(QString::fromStdString(s.destinoPorta));
        lblBancoDestino_->setText(QString::fromStdString(s.destinoBanco));
        return true;
    }
    // Incomplete settings show no values at all rather than a mixture of new and old ones.
    for (QLabel* l : {lblHostOrigem_, lblBancoOrigem_, lblPortaOrigem_, lblHostDestino_, lblBancoDestino_,
                      lblPortaDestino_})
        l->clear();
    lblBancoOrigem_->setToolTip(QString());
    // The engine's function of the same name takes over and decides the result; it speaks to the
    // person through this window.
    return rd::MostrarConfiguracao(s, *this);
}

void frm_TelaImportacao::Conectar() {
    // With incomplete settings neither server is tried.
    if (!MostrarConfiguracao()) return;
    rd::ConectarOrigem(settings_, source_, *this);
    // The target reads the file again, as it always did.
    if (LerConfiguracao()) rd::ConectarDestino(settings_, target_, *this);
}

void frm_TelaImportacao::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window shown again, or restored by the window system, must not connect a second time.
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    // Connect once the window is on screen, so that it is painted behind
    // the connection messages.
    QTimer::singleShot(0, this, [this] {
        Conectar();
        // Set only after Conectar() returns, which includes the time its message boxes stay open.
        startupDone_ = true;
    });
}

// During a run a close is only a request: the event is refused, the question is asked, and
// btnIniciarClick() closes the window once the run has ended. When idle, the viewers are closed
// along with the window.
void frm_TelaImportacao::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The run ends first, cleanly; then the window closes. While the
        // person thinks it over, the run holds at its next row.
        event->ignore();
        // The question's nested loop still delivers close events; this keeps a second click from
        // opening a second question, or from asking again once a stop is under way.
        if (closeAfterRun_ || stopQuestion_) return;
        setHeld(true);
        const bool yes = rd::app::askYesNo(this, "Deseja interromper a migração?", false, stopQuestion_);
        // The run may have ended while the question was open, so running_ is tested again. The 0
        // stands for the person's own stop and gives status 128 + SIGINT, 130 where SIGINT is 2.
        if (yes && running_) stopRun(0);
        // Released after either answer: on No the run goes on, on Yes it wakes and finds the
        // request.
        setHeld(false);
        return;
    }
    if (logViewer_) logViewer_->close();
    if (reportViewer_) reportViewer_->close();
    QWidget::closeEvent(event);
}

// During a run the first signal asks for an orderly stop and returns at once; when idle the
// program ends here.
void frm_TelaImportacao::terminate(int signal) {
    if (running_) {
        // A second signal while the run stops ends the program at once, as in the terminal.
        if (signalled_) std::_Exit(interruptedStatus(signal));
        // Remembered until the next run starts, so that the next signal takes the immediate exit
        // above.
        signalled_ = true;
        stopRun(signal);
        return;
    }
    // For example, signal 15 gives 143.
    exitStatus_ = interruptedStatus(signal);
    // Idle: whatever dialog is open goes with the window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    // closeEvent() accepts this because no run is active; exit() then ends the event loop with the
    // status.
    close();
    QCoreApplication::exit(exitStatus_);
}

// Marks the run as stopping, asks for the interrupt and clears away what could keep the run
// waiting. It does not wait for the run to end; btnIniciarClick() does that.
void frm_TelaImportacao::stopRun(int signal) {
    // The first stop wins: a later one changes neither the status nor the request.
    if (closeAfterRun_) return;
    closeAfterRun_ = true;
    exitStatus_ = interruptedStatus(signal);
    // Cancels the statement the run waits on, on either server.
    interrupt::request(signal);
    stopping_ = true;
    // Shows the stopping text now instead of at the next timer tick.
    mostrarSituacao();
    // A question the run waits on would hold it until answered.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        // Only message and input boxes are rejected; the progress window and the viewers stay. The
        // run's call then returns and afterDialog() throws, so the rejection is not taken for an
        // answer.
        if (qobject_cast<QMessageBox*>(w) || qobject_cast<QInputDialog*>(w)) static_cast<QDialog*>(w)->reject();
    }
    // A held run waits on this condition variable, and the stop request is one of the things that
    // end its wait.
    holdCv_.notify_all();
}

void frm_TelaImportacao::setHeld(bool held) {
    {
        // Changed under the mutex so that the run cannot test the flag, miss this change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> lock(holdMutex_);
        held_ = held;
    }
    holdCv_.notify_all();
}

void frm_TelaImportacao::holdWhileAsked() {
    // Checked first without the lock, because the run comes through here for its rows and is
    // seldom held.
    if (!held_.load()) return;
    std::unique_lock<std::mutex> lock(holdMutex_);
    // The predicate is tested again after each wake-up. A stop ends the wait even while held_ is
    // still set; the caller then throws for it.
    holdCv_.wait(lock, [this] { return !held_.load() || interrupt::requested() >= 0; });
}

void frm_TelaImportacao::closeStopQuestion() {
    // The pointer is null when no question is open. Rejecting ends the exec() in closeEvent() with
    // No.
    if (stopQuestion_) stopQuestion_->reject();
}

// Refreshes the line under the gauge and the banner from the run's state. It is called by the
// timer during a run, by stopRun(), and once after the run, when running_ is false and the empty
// text clears both.
void frm_TelaImportacao::mostrarSituacao() {
    using namespace std::chrono;
    QString situacao;
    if (running_) {
        const auto espera = ServerWait::atual();
        // Stopping comes before waiting: the run may still be waiting on a server while it stops,
        // and the person's request is what matters then.
        if (stopping_)
            situacao = QString::fromUtf8(kInterrompendo);
        else if (espera && steady_clock::now() - espera->desde >= kEsperaVisivel)
            situacao = QString::fromUtf8(ServerWait::texto(espera->servidor));
        // Moves the elapsed time on even when the run reports no row.
        progresso_->relogio(system_clock::now());
    }
    progresso_->setSituacao(situacao);
    // The banner says it too: under the step's own text, or alone.
    if (aviso_ && !avisoProprio_) {
        // The banner belongs to a step of the run, so only its second line changes and
        // FecharAviso() decides when it goes.
        aviso_->setDetalhe(situacao);
    } else if (situacao.isEmpty()) {
        // Here the banner, if there is one, was made by this method, and there is nothing left to
        // say.
        aviso_.reset();
    } else if (!aviso_ || aviso_->text() != situacao) {
        // Made anew only when the text differs, so the ticks in between do not make it flicker.
        // avisoProprio_ marks it as this method's to remove.
        aviso_ = std::make_unique<StatusBanner>(situacao);
        avisoProprio_ = true;
        aviso_->placeAbove(progresso_);
        aviso_->showNow();
    }
}

void frm_TelaImportacao::btnConfigurarIniClick() {
    configIni_->exec();
    // Read again after a cancel as well, since the file may have been edited by other means. The
    // open connections are not touched.
    LerConfiguracao();
}

// ---- the pre-flight check ----

void frm_TelaImportacao::btnVerificarClick() {
    if (running_) return;
    const Options options = snapshot();
    if (!Engine::ExisteOpcaoMarcada(options)) {
        message("Selecione ao menos uma opção para migrar os dados");
        return;
    }
    // A side that could not be reached at start is tried again, and its
    // failure says which side it was.
    if (!source_.connected() || !target_.connected()) {
        Conectar();
        // Conectar() has reported the failure, so nothing more is said here.
        if (!source_.connected() || !target_.connected()) return;
    }
    std::string result;
    // The check runs on the window's own thread; disabling the window keeps out clicks that would
    // change the options or start a run meanwhile.
    setEnabled(false);
    MostrarAviso("Verificando...");
    try {
        // Findings and an exception's text end up in the same string, so there is one message
        // either way, shown after the banner is gone and the window enabled.
        result = DescreverProblemas(Verificar(source_, target_, options));
    } catch (const std::exception& e) {
        result = e.what();
    }
    FecharAviso();
    setEnabled(true);
    message(result);
}

// ---- the run ----

void frm_TelaImportacao::btnIniciarClick() {
    // The nested loop below still delivers events, so this handler could otherwise be entered
    // again.
    if (running_) return;
    // The engine works on this copy in the run's thread, which never reads the widgets;
    // applyOptions() writes the changes back at the end.
    Options options = snapshot();
    running_ = true;
    closeAfterRun_ = false;
    signalled_ = false;
    // A request left from an earlier run would stop this one at its first row.
    interrupt::clear();
    std::string error;
    std::string relatorio;
    bool stopped = false;
    // The window's own loop goes on serving paints, moves and the run's
    // calls while the run works; this handler returns when the run is over.
    QEventLoop loop;
    // The lambda uses this function's locals by reference. That holds because run->wait() below
    // lets the thread finish before they go out of scope.
    QThread* run = QThread::create([&] {
        try {
            Engine engine(target_, source_, *this, log_);
            try {
                engine.setOrigem(settings_.source());
            } catch (const std::exception&) {
                // A port that cannot be read left the source closed; the header goes without it.
            }
            // Whatever the end, a report written is this run's.
            struct Relatorio {
                Engine& engine;
                std::string& path;
                // A destructor, so the path is taken on a normal end, an error and a stop alike.
                // The guard is declared after the engine and so destroyed before it, while the
                // engine can still be asked.
                ~Relatorio() { path = engine.relatorio(); }
            } guarda{engine, relatorio};
            engine.btnIniciarClick(options);
        } catch (const interrupt::Interrupted&) {
            // Caught ahead of the general handler: a stop is not an error and shows no message.
            stopped = true;
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    run->setObjectName(QStringLiteral("IniciarMigracao"));
    // Connected before start(), so that even a run that ends at once makes the loop quit.
    connect(run, &QThread::finished, &loop, &QEventLoop::quit);
    // The preparation uses the target too: nothing here may reach it meanwhile.
    setEnabled(false);
    // Disabling the main window also disabled this child window, which has to stay readable.
    progresso_->setEnabled(true);
    // A stop question still open when the run ends has nothing left to stop.
    connect(run, &QThread::finished, this, &frm_TelaImportacao::closeStopQuestion);
    stopping_ = false;
    relogio_->start();
    run->start();
    loop.exec();
    // finished is emitted while the thread is still winding up; deleting a QThread that is still
    // running would abort the program.
    run->wait();
    delete run;
    relogio_->stop();
    running_ = false;
    stopping_ = false;
    // running_ is already false, so this clears the situation line and a banner of its own.
    mostrarSituacao();
    setEnabled(true);
    if (!error.empty()) {
        // After an error the engine may not have reached its own clean-up, so the banner and the
        // progress window are put away here before the message is shown.
        FecharAviso();
        EsconderProgresso();
        setMainWindowEnabled(true);
        message(error);
    }
    applyOptions(options);
    // Stored as an absolute path, so a later change of working directory does not matter. A run
    // without a report keeps the previous one.
    if (!relatorio.empty()) relatorio_ = QFileInfo(QString::fromStdString(relatorio)).absoluteFilePath().toStdString();
    // Three signs of a stop: the engine threw for it, the window was told to close, or a request
    // came too late for the run to notice.
    const bool fechar = stopped || closeAfterRun_ || interrupt::requested() >= 0;
    // Offered as the log is, once the run has ended on its own.
    if (!fechar && !relatorio.empty() && rd::app::askYesNo(this, "Deseja visualizar o relatório da migração?", false))
        AbrirRelatorio(QString::fromStdString(relatorio_));
    if (fechar) {
        closeAfterRun_ = true;
        // Queued, so the window closes only after this handler has returned; with running_ false,
        // closeEvent() lets it through.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// ---- report ----

void frm_TelaImportacao::btnAbrirRelatorioClick() {
    // This window's last run, else the newest run's beside the log.
    std::string path = relatorio_;
    if (path.empty())
        path = UltimoRelatorio(QFileInfo(QString::fromStdString(log_.path())).absolutePath().toStdString());
    if (path.empty()) {
        message("Nenhum relatório de migração encontrado");
        return;
    }
    AbrirRelatorio(QString::fromStdString(path));
}

// Tries three ways in turn: the installed opener, the desktop's browser, then the built-in viewer.
// The first to return true ends the search.
void frm_TelaImportacao::AbrirRelatorio(const QString& path) {
    const QFileInfo file(path);
    // A report deleted since the run is passed over without a message.
    if (!file.exists()) return;
    if (reportOpener_ && reportOpener_(file.absoluteFilePath())) return;
    if (openInBrowser(file.absoluteFilePath())) return;
    // Created on first need and reused; load() replaces the page in a window that may still be
    // open.
    if (!reportViewer_) reportViewer_ = new ReportViewer(this);
    reportViewer_->load(file.absoluteFilePath());
    reportViewer_->show();
    reportViewer_->raise();
    reportViewer_->activateWindow();
}

bool frm_TelaImportacao::openInBrowser(const QString& path) {
#ifndef Q_OS_WIN
    // Without the desktop's opener the request would only leave a line on standard error.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---- log ----

void frm_TelaImportacao::btnVisualizaLogClick() {
    try {
        // Creates a missing log first, so that the button has a file to show.
        if (!log_.fileExists()) log_.CarregarLog();
    } catch (const std::exception& e) {
        message(e.what());
        return;
    }
    VisualizarLog(log_.path());
}

void frm_TelaImportacao::VisualizarLog(const std::string& path) {
    // The file that was written: the log lives in the working directory.
    const QFileInfo file(QString::fromStdString(path));
    if (!file.exists()) return;
    // A true result means another program has taken the file; false, or no opener set, leads to
    // the built-in viewer.
    if (logOpener_ && logOpener_(file.absoluteFilePath())) return;
    // The button must always show the log.
    if (!logViewer_) {
        logViewer_ = new LogViewer(this);
        // Reports opened from the log viewer go through the same three ways as the button's,
        // including the built-in viewer.
        logViewer_->setOpener([this](const QString& report) { AbrirRelatorio(report); });
    }
    logViewer_->load(file.absoluteFilePath());
    // Must follow load(), which sets the newest report it finds beside the log.
    if (!relatorio_.empty()) logViewer_->setReport(QString::fromStdString(relatorio_));
    logViewer_->show();
    logViewer_->raise();
    logViewer_->activateWindow();
}

bool frm_TelaImportacao::openInTextViewer(const QString& path) {
#ifdef Q_OS_WIN
    // startDetached() reports only whether the program started; it does not wait for it to close.
    return QProcess::startDetached(QStringLiteral("notepad.exe"), {QDir::toNativeSeparators(path)});
#else
    // Without the desktop's opener the request would only leave a line on standard error.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

void frm_TelaImportacao::showLog(const std::string& path, const std::vector<std::string>&) {
    onWindowThread([&] { VisualizarLog(path); });
}

void frm_TelaImportacao::optionsChanged(const Options& options) {
    onWindowThread([&] { applyOptions(options); });
}

// ---- option handlers ----

bool frm_TelaImportacao::isChecked(const char* box) const {
    auto* b = findChild<QCheckBox*>(QString::fromLatin1(box));
    // A name that matches no box counts as unchecked.
    return b && b->isChecked();
}

void frm_TelaImportacao::selectPageWhenChecked(const char* box, int page) {
    if (isChecked(box)) pgcFramePrincipal_->setCurrentIndex(page);
}

// Runs one of the engine's fill methods on a snapshot and shows the result. The engine gets this
// window as its interface, and since the click comes on the window's thread the calls run
// directly.
void frm_TelaImportacao::lookup(void (Engine::*fill)(Options&)) {
    Options options = snapshot();
    try {
        Engine engine(target_, source_, *this, log_);
        (engine.*fill)(options);
    } catch (const std::exception& e) {
        // The lookups before the failing one have filled their edits.
        applyOptions(options);
        message(e.what());
        return;
    }
    applyOptions(options);
}

// Page numbers follow the order of buildParameterPages(), counted from 0, so fifteen pages are 0
// to 14. Pages 12, 13 and 14 each have two handlers. Moving a page there means changing the
// numbers here.
void frm_TelaImportacao::cb_atualizaprecoClick() { selectPageWhenChecked("cb_atualizapreco", 0); }
void frm_TelaImportacao::cb_GrupoClick() { selectPageWhenChecked("cb_Grupo", 1); }

void frm_TelaImportacao::cb_ProdutoClick() {
    if (!isChecked("cb_Produto")) return;
    // The page turns before the lookup, so the person sees the edits being filled, and a failure
    // message appears over them.
    pgcFramePrincipal_->setCurrentIndex(2);
    lookup(&Engine::cb_ProdutoClick);
}

void frm_TelaImportacao::cb_MedicoClick() { selectPageWhenChecked("cb_Medico", 3); }
void frm_TelaImportacao::cb_ClienteClick() { selectPageWhenChecked("cb_Cliente", 4); }

void frm_TelaImportacao::cb_FormulaPadraoClick() {
    // Any one of the three boxes is enough; unchecking the last one neither turns the page nor
    // queries the servers.
    if (!isChecked("cb_FormulaPadrao") && !isChecked("cb_FormulaPadraoOficinais") &&
        !isChecked("cb_FormulaPadraoConjugada"))
        return;
    pgcFramePrincipal_->setCurrentIndex(5);
    lookup(&Engine::cb_FormulaPadraoClick);
}

void frm_TelaImportacao::cb_LoteClick() { selectPageWhenChecked("cb_Lote", 6); }
void frm_TelaImportacao::cb_LoteHomeopatiaClick() { selectPageWhenChecked("cb_LoteHomeopatia", 7); }
void frm_TelaImportacao::cb_LoteSemiAcabadoClick() { selectPageWhenChecked("cb_LoteSemiAcabado", 8); }
void frm_TelaImportacao::cb_LoteEmbalagemClick() { selectPageWhenChecked("cb_LoteEmbalagem", 9); }
void frm_TelaImportacao::cb_vendaClick() { selectPageWhenChecked("cb_venda", 10); }
void frm_TelaImportacao::cb_enderecoEntregaClienteClick() { selectPageWhenChecked("cb_enderecoEntregaCliente", 11); }
void frm_TelaImportacao::cb_formafarmaceuticaClick() { selectPageWhenChecked("cb_formafarmaceutica", 12); }
void frm_TelaImportacao::cb_ConvenioClick() { selectPageWhenChecked("cb_Convenio", 12); }
void frm_TelaImportacao::cb_AcabadoClick() { selectPageWhenChecked("cb_Acabado", 13); }
void frm_TelaImportacao::cb_CodigoBarraClick() { selectPageWhenChecked("cb_CodigoBarra", 13); }
void frm_TelaImportacao::cb_DescricaoProdutoClick() { selectPageWhenChecked("cb_DescricaoProduto", 14); }
void frm_TelaImportacao::cb_CustoVendaProdutoClick() { selectPageWhenChecked("cb_CustoVendaProduto", 14); }

// ---- UserInterface ----

bool frm_TelaImportacao::onRunThread() const { return QThread::currentThread() != thread(); }

// Runs f on the window's thread and returns when it has finished, from whichever thread it is
// called. Callers can therefore capture locals by reference and read the results straight
// afterwards.
void frm_TelaImportacao::onWindowThread(const std::function<void()>& f) {
    // Called directly here, because a blocking queued call to the caller's own thread would
    // deadlock.
    if (!onRunThread()) {
        f();
        return;
    }
    // An error of the window's side reaches the run as it would have there.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        this,
        [&] {
            // Qt does not carry an exception from one thread to the other, so it is caught there,
            // kept, and thrown again on the caller's side.
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void frm_TelaImportacao::afterDialog() const {
    // A stop rejects the open box, which looks like a No or a cancel. Throwing here keeps the run
    // from acting on it. On the window's own thread nothing is thrown.
    if (onRunThread()) interrupt::throwIfRequested();
}

void frm_TelaImportacao::beforeDialog() {
    if (!onRunThread()) return;
    // Waits while the stop question is open, so that the run does not put a second box over it.
    holdWhileAsked();
    // A failure the stop caused is not the person's to read.
    if (interrupt::pending()) interrupt::throwIfRequested();
}

void frm_TelaImportacao::message(const std::string& text) {
    beforeDialog();
    onWindowThread([&] { showMessage(this, text); });
    afterDialog();
}

bool frm_TelaImportacao::askYesNo(const std::string& text, Preset preset) {
    bool yes = false;
    // The same order holds for the three kinds of dialog: hold or stop first, then the box on the
    // window's thread, then the check for a stop that came while it was open.
    beforeDialog();
    onWindowThread([&] { yes = rd::app::askYesNo(this, text, preset == Preset::Yes); });
    afterDialog();
    return yes;
}

std::optional<std::string> frm_TelaImportacao::input(const std::string& caption, const std::string& prompt,
                                                     const std::string& value) {
    std::optional<std::string> answer;
    beforeDialog();
    onWindowThread([&] { answer = inputText(this, caption, prompt, value); });
    afterDialog();
    return answer;
}

void frm_TelaImportacao::MostrarProgresso() {
    onWindowThread([this] {
        progresso_->show();
        progresso_->raise();
        if (!onRunThread()) QCoreApplication::processEvents();
    });
}

void frm_TelaImportacao::EsconderProgresso() {
    onWindowThread([this] {
        progresso_->hide();
        QCoreApplication::processEvents();
    });
}

// The run reports every row; the window draws the latest state once per
// turn of its loop instead of queueing one call per row.
void frm_TelaImportacao::progressChanged(const ProgressState& state) {
    // Off the run's thread the state can be drawn at once, without the queue.
    if (!onRunThread()) {
        progresso_->atualizar(state);
        return;
    }
    std::lock_guard<std::mutex> lock(progressMutex_);
    // Overwrites a state not yet drawn. If rows 5, 6 and 7 arrive before the window's loop turns,
    // the one posted call draws row 7.
    pendingProgress_ = state;
    if (progressPosted_) return;
    progressPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { showProgress(); }, Qt::QueuedConnection);
}

void frm_TelaImportacao::showProgress() {
    ProgressState state;
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        // setMainWindowEnabled() may have drawn the pending state already; the call still in the
        // queue then finds the flag clear and does nothing.
        if (!progressPosted_) return;
        // Copied under the lock and drawn outside it, so the run can report further rows while the
        // labels are painted.
        state = pendingProgress_;
        progressPosted_ = false;
    }
    progresso_->atualizar(state);
}

void frm_TelaImportacao::MostrarAviso(const std::string& text) {
    onWindowThread([&] {
        // Removes the old banner first, so that two are not on screen together.
        aviso_.reset();
        aviso_ = std::make_unique<StatusBanner>(QString::fromStdString(text));
        // Marks it as a step's banner: mostrarSituacao() may change its second line but not remove
        // it.
        avisoProprio_ = false;
        // Over the progress window it would hide the labels the person reads.
        aviso_->placeAbove(progresso_);
        aviso_->showNow();
    });
}

void frm_TelaImportacao::FecharAviso() {
    // Resetting deletes the banner, which also takes it off the screen; with none open this does
    // nothing.
    onWindowThread([this] { aviso_.reset(); });
}

// The run's thread only notices a stop here; the window's own loop paints.
void frm_TelaImportacao::processEvents() {
    if (onRunThread()) {
        holdWhileAsked();
        // The exception unwinds the engine up to the handler in btnIniciarClick(), so engine code
        // between the two has to let it pass.
        interrupt::throwIfRequested();
        return;
    }
    QCoreApplication::processEvents();
}

void frm_TelaImportacao::setMainWindowEnabled(bool enabled) {
    onWindowThread([this, enabled] {
        // The run is over: a stop question still open has nothing left to stop.
        if (enabled) closeStopQuestion();
        // The progress state drawn before the window changes hands.
        if (enabled) showProgress();
        // Comes after the pending state is drawn, and the progress window is enabled again below
        // in both cases.
        setEnabled(enabled);
        // Disabling a window disables its child windows too; the progress
        // window must stay readable while the run works.
        progresso_->setEnabled(true);
        QCoreApplication::processEvents();
    });
}

}  // namespace rd::app
