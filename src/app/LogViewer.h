#pragma once

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace rd::app {

// The log read-only, for a desktop where no program opens the file.
class LogViewer : public QDialog {
    Q_OBJECT
public:
    explicit LogViewer(QWidget* parent = nullptr);

    // Reads the file again (Windows-1252, CR LF line ends) and shows it at its end.
    void load(const QString& path);
    QString text() const;

    // The newest run report beside the log; empty when there is none.
    QString report() const { return report_; }
    // The report of the run just made, in place of the newest one.
    void setReport(const QString& path);
    // How the report is opened (the desktop's browser unless a test says otherwise).
    void setOpener(std::function<void(const QString&)> opener) { opener_ = std::move(opener); }

private:
    void openReport();

    QPlainTextEdit* view_;
    QPushButton* reportButton_;
    QString report_;
    std::function<void(const QString&)> opener_;
};

}  // namespace rd::app
