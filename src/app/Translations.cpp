/*
 * Loads Qt's own Brazilian Portuguese texts and installs them once for the whole application. The
 * QApplication must exist first, as it owns the translator.
 */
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
    if (!t->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    // Set only on success, so a failed call can be tried again.
    translator = t;
    return true;
}

}  // namespace rd::app
