/*
 * Shows an HTML report in a separate, non-modal window; load() reads the file anew and replaces
 * both page and title.
 */
#include "ReportViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace rd::app {

ReportViewer::ReportViewer(QWidget* parent) : QDialog(parent, Qt::Window) {
    setObjectName(QStringLiteral("ReportViewer"));
    setModal(false);
    view_ = new QTextBrowser(this);
    view_->setObjectName(QStringLiteral("txtRelatorio"));
    // A clicked link does not navigate, so the report stays on view.
    view_->setOpenLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(900, 600);
}

void ReportViewer::load(const QString& path) {
    setWindowTitle(QFileInfo(path).fileName());
    QFile file(path);
    QByteArray bytes;
    // An unreadable file gives an empty page.
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    view_->setHtml(QString::fromUtf8(bytes));
}

QString ReportViewer::text() const { return view_->toPlainText(); }

}  // namespace rd::app
