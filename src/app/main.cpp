#include "frm_TelaImportacao.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("redoderivi"));
    QApplication::setApplicationDisplayName(QStringLiteral("REDODERIVI"));
    rd::app::frm_TelaImportacao window;
    window.show();
    return app.exec();
}
