// Takes the README's pictures of the window under an X server (Xvfb): the
// main window after start-up, and the progress window during a run of the
// groups migration on sample databases of the test servers.
//
//   redoderivi-screenshots <folder for the PNG files>

#include "ConfigFor.h"
#include "ModalAnswerer.h"

#include "TelaProgresso.h"
#include "Translations.h"
#include "frm_TelaImportacao.h"
#include "harness/TestServers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <string>

namespace {

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// What the X server shows in the main window's rectangle.
bool shoot(const QWidget& window, const QString& file) {
    const QRect r = window.frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    const bool ok = shot.save(file, "PNG");
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
    return ok;
}

class ShotWindow : public rd::app::frm_TelaImportacao {
public:
    using frm_TelaImportacao::frm_TelaImportacao;
    QString progressFile;
    bool taken = false;

protected:
    void progressChanged(const rd::ProgressState& state) override {
        frm_TelaImportacao::progressChanged(state);
        if (taken || state.title != "Migrar Grupos" || state.percent < 40) return;
        taken = true;
        settle(150);
        shoot(*this, progressFile);
    }
};

std::string sampleGroups() {
    static const char* const names[] = {"MATERIA PRIMA", "ESSENCIAS",  "OLEOS",      "EXTRATOS",  "TINTURAS",
                                        "EMBALAGENS",    "CAPSULAS",   "FLORAIS",    "HOMEOPATIA", "COSMETICOS"};
    std::string sql;
    for (int i = 1; i <= 600; ++i)
        sql += "INSERT INTO T_GRUPO (CD_GRUPO, DS_GRUPO) VALUES (" + std::to_string(i) + ", '" + names[i % 10] +
               " " + std::to_string(i) + "');";
    return sql;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    rd::app::installPortugueseTranslations();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    const std::string dir = rd::test::tempDir("screenshots");
    QDir::setCurrent(QString::fromStdString(dir));
    const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
    const rd::ConnectionSettings source = rd::test::freshSourceDatabase(sampleGroups());

    rd::test::ModalAnswerer person;
    // Yes to the first clean-up, No to opening the log.
    person.yesTo = [](const QString& text) { return !text.startsWith(QStringLiteral("Deseja visualizar")); };

    ShotWindow w(rd::test::writeConfig(dir, source, target));
    w.progressFile = out.absoluteFilePath(QStringLiteral("progress-window.png"));
    w.show();
    while (!w.startupDone()) settle(20);

    w.findChild<QCheckBox*>(QStringLiteral("cb_Grupo"))->click();
    w.findChild<QCheckBox*>(QStringLiteral("cb_Fornecedor"))->click();
    w.findChild<QCheckBox*>(QStringLiteral("cb_Lote"))->click();
    settle(300);
    bool ok = shoot(w, out.absoluteFilePath(QStringLiteral("main-window.png")));

    // Groups only: the progress window shows the rows going by.
    w.findChild<QCheckBox*>(QStringLiteral("cb_Fornecedor"))->setChecked(false);
    w.findChild<QCheckBox*>(QStringLiteral("cb_Lote"))->setChecked(false);
    w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
    ok = ok && w.taken;
    if (!w.taken) std::fprintf(stderr, "the groups migration showed no progress\n");
    return ok ? 0 : 1;
}
