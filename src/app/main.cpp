#include "Translations.h"
#include "frm_TelaImportacao.h"
#include "data/Interrupt.h"

#include <QApplication>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<rd::app::frm_TelaImportacao*> window{nullptr};

}  // namespace

int main(int argc, char** argv) {
    // SIGTERM (a logout, a service manager) or SIGINT reach the window on its
    // own thread; before the window exists they end the program.
    rd::interrupt::watchSignals([](int signal) {
        rd::app::frm_TelaImportacao* w = window.load();
        if (!w) std::_Exit(128 + signal);
        QMetaObject::invokeMethod(w, [w, signal] { w->terminate(signal); }, Qt::QueuedConnection);
    });
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("redoderivi"));
    rd::app::installPortugueseTranslations();
    rd::app::frm_TelaImportacao main;
    window = &main;
    main.show();
    const int status = app.exec();
    window = nullptr;
    // A stopped run, or a signal, tells a script or a service manager so.
    return status != 0 ? status : main.exitStatus();
}
