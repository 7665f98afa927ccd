#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace rd::app {

// The log read-only, for a desktop where no program opens the file.
class LogViewer : public QDialog {
    Q_OBJECT
public:
    explicit LogViewer(QWidget* parent = nullptr);

    // Reads the file again (Windows-1252, CR LF line ends) and shows it at its end.
    void load(const QString& path);
    QString text() const;

private:
    QPlainTextEdit* view_;
};

}  // namespace rd::app
