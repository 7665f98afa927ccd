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
    // Shows the banner and paints it before returning: the caller is about
    // to block the event loop with a long statement.
    void showNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

}  // namespace rd::app
