#pragma once

#include "data/UserInterface.h"

#include <QDialog>

#include <chrono>
#include <optional>

class QLabel;
class QProgressBar;

namespace rd::app {

// The progress window of a run: the area, its row count, the current row, a
// percentage gauge, the start and the elapsed time, and an estimate of the
// time left once a tenth of the rows has passed. The person cannot close it;
// the run shows and hides it.
class TelaProgresso : public QDialog {
    Q_OBJECT
public:
    explicit TelaProgresso(QWidget* parent = nullptr);

    void atualizar(const ProgressState& state);
    // The clock goes on between rows: the last state drawn again at `now`.
    void relogio(std::chrono::system_clock::time_point now);
    // What the run waits for or that it is stopping, under the gauge; empty hides it.
    void setSituacao(const QString& text);
    QString situacao() const;

    // Elapsed time as a time of day (it wraps after 24 hours).
    static QString formatarTempo(std::chrono::system_clock::duration elapsed);
    // Time left at the pace so far; nothing before a tenth of the rows.
    static std::optional<std::chrono::system_clock::duration> tempoRestante(const ProgressState& state);

public slots:
    void reject() override;  // Esc does not close it

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lblFuncionalidade_;
    QLabel* lblNrTotalRegistros_;
    QLabel* lblRegistroAtual_;
    QLabel* lblInicio_;
    QLabel* lblTempoMigracao_;
    QLabel* lblTempoRestanteTitulo_;
    QLabel* lblTempoRestante_;
    QLabel* lblSituacao_;
    QProgressBar* gauge_;
    ProgressState estado_;
    bool desenhado_ = false;
};

}  // namespace rd::app
