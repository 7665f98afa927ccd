#pragma once

#include <QWidget>

class QLabel;

namespace rd::app {

// The small borderless window in the middle of the desktop that says what a
// slow step is doing ("Validando Importação...").
class StatusBanner : public QWidget {
    Q_OBJECT
public:
    explicit StatusBanner(const QString& text);

    QString text() const;
    // A second, smaller line (what the step waits for); empty hides it.
    void setDetalhe(const QString& text);
    QString detalhe() const;
    // Just above `other` when that is on screen, so that it covers nothing of it.
    void placeAbove(const QWidget* other);
    // Shows the banner and paints it before returning: the caller is about
    // to block the event loop with a long statement.
    void showNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    QLabel* label_;
    QLabel* detalhe_;
};

}  // namespace rd::app
