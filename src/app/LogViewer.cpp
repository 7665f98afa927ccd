#include "LogViewer.h"

#include "data/Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(640, 480);
}

void LogViewer::load(const QString& path) {
    setWindowTitle(QFileInfo(path).fileName());
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    QString text = QString::fromStdString(win1252::toUtf8(bytes.toStdString()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    view_->setPlainText(text);
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

QString LogViewer::text() const { return view_->toPlainText(); }

}  // namespace rd::app
