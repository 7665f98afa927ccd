/*
 * Shows how far a run has got: counts, gauge, start, elapsed time and an estimate of the time
 * left. atualizar() draws a ProgressState and keeps it; relogio() draws the kept state again with
 * a newer time, so the clock moves while no row is reported. setSituacao() controls a separate
 * line that those two leave alone. The window's size is fixed once, in the constructor, with room
 * for labels that start hidden.
 */
#include "TelaProgresso.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace rd::app {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

// CustomizeWindowHint with only the title hint leaves out the system's close button.
TelaProgresso::TelaProgresso(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TelaProgresso"));
    setWindowTitle(QStringLiteral("Progresso Migração"));
    setModal(false);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* lblTeste = label(this, "lblTeste", QStringLiteral("Migrando:"));
    lblFuncionalidade_ = label(this, "lblFuncionalidade", QStringLiteral("Funcionalidade"));
    lblFuncionalidade_->setFixedWidth(283);
    auto* lbl1 = label(this, "lbl1", QStringLiteral("Total Registros: "));
    lblNrTotalRegistros_ = label(this, "lblNrTotalRegistros", QStringLiteral("lblNrTotalRegistros"));
    auto* lbl2 = label(this, "lbl2", QStringLiteral("Registro Atual:"));
    lblRegistroAtual_ = label(this, "lblRegistroAtual", QStringLiteral("NrRegistroAtual"));
    auto* lbl3 = label(this, "lbl3", QStringLiteral("Horário Inicio:"));
    lblInicio_ = label(this, "lblInicio", QStringLiteral("lblInicio"));
    auto* lbl4 = label(this, "lbl4", QStringLiteral("Tempo Migração:"));
    lblTempoMigracao_ = label(this, "lblTempoMigracao", QStringLiteral("Tempo Migração"));
    lblTempoRestanteTitulo_ = label(this, "lbl5", QStringLiteral("Restante:"));
    lblTempoRestante_ = label(this, "lblTempoRestante", QString());
    lblSituacao_ = label(this, "lblSituacao", QString());
    QFont bold = lblSituacao_->font();
    bold.setBold(true);
    lblSituacao_->setFont(bold);

    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("gauge"));
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    gauge_->setTextVisible(true);
    gauge_->setFormat(QStringLiteral("%p%"));
    gauge_->setAlignment(Qt::AlignCenter);
    gauge_->setFixedSize(345, 25);
    gauge_->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #808080; background: white; text-align: center; }"
        "QProgressBar::chunk { background-color: #00b000; }"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(lblTeste, 0, 0);
    grid->addWidget(lblFuncionalidade_, 0, 1, 1, 5);
    grid->addWidget(lbl1, 1, 0);
    grid->addWidget(lblNrTotalRegistros_, 1, 1);
    grid->addWidget(lbl2, 1, 2);
    grid->addWidget(lblRegistroAtual_, 1, 3, 1, 3);
    grid->addWidget(gauge_, 2, 0, 1, 6, Qt::AlignHCenter);
    grid->addWidget(lbl3, 3, 0);
    grid->addWidget(lblInicio_, 3, 1);
    grid->addWidget(lbl4, 3, 2);
    grid->addWidget(lblTempoMigracao_, 3, 3);
    grid->addWidget(lblTempoRestanteTitulo_, 3, 4);
    grid->addWidget(lblTempoRestante_, 3, 5);
    grid->addWidget(lblSituacao_, 4, 0, 1, 6);
    grid->setColumnStretch(5, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addLayout(grid);
    layout->addStretch();

    // Sized for the values a run shows rather than for the captions at design,
    // which the first start replaces. The estimate appears later; its place is
    // kept so that nothing moves then.
    const std::pair<QLabel*, QString> typical[] = {
        {lblNrTotalRegistros_, QStringLiteral("0000000")}, {lblRegistroAtual_, QStringLiteral("0000000")},
        {lblInicio_, QStringLiteral("00:00:00")},          {lblTempoMigracao_, QStringLiteral("00:00:00")},
        {lblTempoRestante_, QStringLiteral("00:00:00")},
        {lblSituacao_, QStringLiteral("Aguardando o servidor de destino...")}};
    // The typical texts are in the labels only while sizeHint() is taken; the captions go back
    // right after the size is fixed.
    for (const auto& [l, text] : typical) l->setText(text);
    setFixedSize(QSize(388, 123).expandedTo(layout->sizeHint()));
    lblNrTotalRegistros_->setText(QStringLiteral("lblNrTotalRegistros"));
    lblRegistroAtual_->setText(QStringLiteral("NrRegistroAtual"));
    lblInicio_->setText(QStringLiteral("lblInicio"));
    lblTempoMigracao_->setText(QStringLiteral("Tempo Migração"));
    lblTempoRestante_->clear();
    lblSituacao_->clear();
    for (QLabel* l : {lblTempoRestanteTitulo_, lblTempoRestante_, lblSituacao_}) {
        QSizePolicy keep = l->sizePolicy();
        // A hidden label normally gives up its place in the layout; retaining it keeps the grid
        // still when the label appears.
        keep.setRetainSizeWhenHidden(true);
        l->setSizePolicy(keep);
        l->hide();
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Keeps only the part below one day: 90061 s % 86400 = 3661 s, shown as 01:01:01.
QString TelaProgresso::formatarTempo(std::chrono::system_clock::duration elapsed) {
    using namespace std::chrono;
    long long s = duration_cast<seconds>(elapsed).count() % 86400;
    // The remainder of a negative number is negative in C++, as when the clock is set back during
    // a run: -5 s becomes 86395 s, shown as 23:59:55.
    if (s < 0) s += 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<std::chrono::system_clock::duration> TelaProgresso::tempoRestante(const ProgressState& state) {
    // Rules out a division by zero and a negative remainder when more rows are counted than the
    // total announced.
    if (state.total <= 0 || state.current <= 0 || state.current > state.total) return std::nullopt;
    // The tenth is tested in whole numbers: of 100 rows, row 9 gives 90 < 100 and no estimate, row
    // 10 gives 100 and the first one.
    if (state.current * 10 < state.total) return std::nullopt;
    const auto elapsed = state.now - state.start;
    // Assumes the remaining rows take as long on average as those done: 30 s for 10 of 100 rows
    // gives 30 * 90 / 10 = 270 s, shown as 00:04:30. Multiplying first avoids losing the fraction
    // of a per-row time.
    return elapsed * (state.total - state.current) / state.current;
}

void TelaProgresso::atualizar(const ProgressState& state) {
    // Kept for relogio(), which needs the start and the counts of the last report.
    estado_ = state;
    desenhado_ = true;
    lblFuncionalidade_->setText(QString::fromStdString(state.title));
    lblNrTotalRegistros_->setText(QString::fromStdString(state.totalText));
    lblRegistroAtual_->setText(QString::number(state.current));
    // The percentage is clamped to the gauge's range of 0 to 100, since QProgressBar ignores a
    // value outside its range and would keep the old one.
    gauge_->setValue(state.percent < 0 ? 0 : state.percent > 100 ? 100 : state.percent);
    const auto startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(state.start.time_since_epoch()).count();
    // fromMSecsSinceEpoch() gives local time, so this is the time of day on the person's clock.
    lblInicio_->setText(QDateTime::fromMSecsSinceEpoch(startMs).toString(QStringLiteral("HH:mm:ss")));
    lblTempoMigracao_->setText(formatarTempo(state.now - state.start));

    const auto restante = tempoRestante(state);
    lblTempoRestanteTitulo_->setVisible(restante.has_value());
    lblTempoRestante_->setVisible(restante.has_value());
    lblTempoRestante_->setText(restante ? formatarTempo(*restante) : QString());
}

void TelaProgresso::relogio(std::chrono::system_clock::time_point now) {
    // Before the first atualizar() there is no start time to count from, and the captions stay.
    if (!desenhado_) return;
    // Only the time changes, so with the row standing still the estimate grows too: 10 of 100 rows
    // after 40 s instead of 30 s gives 360 s.
    ProgressState state = estado_;
    state.now = now;
    atualizar(state);
}

void TelaProgresso::setSituacao(const QString& text) {
    // The main window calls this on each timer tick, mostly with the text already shown.
    if (lblSituacao_->text() == text) return;
    lblSituacao_->setText(text);
    lblSituacao_->setVisible(!text.isEmpty());
}

QString TelaProgresso::situacao() const { return lblSituacao_->text(); }

// QDialog::reject() would hide the window; with this empty, code that rejects the open dialogs
// leaves it up as well.
void TelaProgresso::reject() {}

void TelaProgresso::closeEvent(QCloseEvent* event) {
    // Only the run hides this window (hide() sends no close event).
    event->ignore();
}

void TelaProgresso::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    gauge_->show();
}

}  // namespace rd::app
