#pragma once

#include <QDialog>

class QTextBrowser;

namespace rd::app {

// A run's report inside the window, for a desktop with no browser to open it.
class ReportViewer : public QDialog {
    Q_OBJECT
public:
    explicit ReportViewer(QWidget* parent = nullptr);

    // Reads the page again (UTF-8) and shows it.
    void load(const QString& path);
    QString text() const;

private:
    QTextBrowser* view_;
};

}  // namespace rd::app
