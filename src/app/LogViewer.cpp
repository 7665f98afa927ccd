/*
 * Shows a text log in a separate, non-modal window with a button that opens a run's report. load()
 * reads the file and picks the newest report in the log's folder; setReport() overrides that pick,
 * so it has to come after load(). The button's state and tooltip follow report_, and a click
 * passes that path to opener_.
 */
#include "LogViewer.h"

#include "data/Win1252.h"
#include "migration/engine/RelatorioHtml.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QScrollBar>
#include <QVBoxLayout>

namespace rd::app {

LogViewer::LogViewer(QWidget* parent) : QDialog(parent, Qt::Window) {
    setObjectName(QStringLiteral("LogViewer"));
    setModal(false);
    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("txtLog"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    reportButton_ = new QPushButton(QStringLiteral("Abrir &Relatório"), this);
    reportButton_->setObjectName(QStringLiteral("btnAbrirRelatorio"));
    reportButton_->setEnabled(false);
    connect(reportButton_, &QPushButton::clicked, this, &LogViewer::openReport);
    // The default until setOpener() replaces it; the path becomes a file URL so that the desktop
    // chooses the program.
    opener_ = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->addStretch();
    buttons->addWidget(reportButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    layout->addLayout(buttons);
    resize(640, 480);
}

void LogViewer::load(const QString& path) {
    setWindowTitle(QFileInfo(path).fileName());
    QFile file(path);
    QByteArray bytes;
    // A file that cannot be opened leaves the bytes empty, and the window shows an empty log.
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    QString text = QString::fromStdString(win1252::toUtf8(bytes.toStdString()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    view_->setPlainText(text);
    // Done after the text is set, because the scroll range depends on it.
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    // The reports are written beside the log, one per run.
    const std::string newest = UltimoRelatorio(QFileInfo(path).absolutePath().toStdString());
    // An empty result also clears a report kept from an earlier load() or setReport().
    report_ = newest.empty() ? QString() : QDir::cleanPath(QString::fromStdString(newest));
    reportButton_->setEnabled(!report_.isEmpty());
    reportButton_->setToolTip(report_);
}

void LogViewer::setReport(const QString& path) {
    report_ = QDir::cleanPath(path);
    reportButton_->setEnabled(!report_.isEmpty());
    reportButton_->setToolTip(report_);
}

void LogViewer::openReport() {
    if (!report_.isEmpty() && opener_) opener_(report_);
}

QString LogViewer::text() const { return view_->toPlainText(); }

}  // namespace rd::app
