#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace rd::app {

bool installPortugueseTranslations() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // Qt's own folder where Qt is installed; beside the program where it comes with it (Windows).
    if (!t->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !t->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), QCoreApplication::applicationDirPath())) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

}  // namespace rd::app
