// The window on a desktop as a technician has it: an X server with a window
// manager (Xvfb and openbox, started here), where a window that stops
// serving its loop is left unpainted.

#include "ConfigFor.h"
#include "ModalAnswerer.h"

#include "StatusBanner.h"
#include "TelaProgresso.h"
#include "Translations.h"
#include "frm_TelaImportacao.h"
#include "data/TargetConnection.h"
#include "harness/TestServers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using rd::app::frm_TelaImportacao;
using rd::test::ModalAnswerer;

namespace {

// Share of the pixels of `a` that differ from `b`, outside `skip`.
double differing(const QImage& a, const QImage& b, const QRect& skip = QRect()) {
    // One common format makes the pixel values comparable, since a screen grab and a widget grab
    // may differ in theirs.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    // Images of different sizes count as wholly different.
    if (x.size() != y.size()) return 1.0;
    long long diff = 0, all = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            if (skip.contains(c, r)) continue;
            ++all;
            if (x.pixel(c, r) != y.pixel(c, r)) ++diff;
        }
    // Skipped pixels are in neither count, and 0.0 is returned when nothing is left to compare.
    // With 20000 pixels compared, 399 differing ones give 0.01995 and pass the callers' limit of
    // 0.02, while 400 do not.
    return all ? double(diff) / double(all) : 0.0;
}

// What the screen shows where `w` is.
QImage onScreen(QWidget* w) {
    const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
    // Window 0 means the whole screen, so this returns the pixels really displayed there,
    // including anything lying over `w`.
    return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
}

// The title the window manager shows for `w`.
QString managerTitle(QWidget* w) {
    QProcess xprop;
    // Outside a UTF-8 locale xprop writes the title's other characters as escapes.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
    xprop.waitForFinished(5000);
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const int q = out.indexOf(QLatin1Char('"'));
    return q < 0 ? out : out.mid(q + 1, out.size() - q - 2);
}


QLabel* progressLabel(frm_TelaImportacao& w, const char* name) {
    return w.progresso()->findChild<QLabel*>(QLatin1String(name));
}

long long scalar(const rd::ConnectionSettings& target, const std::string& sql) {
    rd::TargetConnection c;
    c.connect(target);
    return c.query(sql).first().at(0).asInt();
}

// A target prepared by a run of its own (the first clean-up answered), so
// that the run under test goes straight to its area.
void prepareTarget(const std::string& dir, const rd::ConnectionSettings& source, const rd::ConnectionSettings& target) {
    ModalAnswerer person;
    person.yesTo = [](const QString& text) { return !text.startsWith(QStringLiteral("Deseja visualizar")); };
    frm_TelaImportacao w(rd::test::writeConfig(dir, source, target));
    w.show();
    QTRY_VERIFY(w.startupDone());
    w.findChild<QCheckBox*>(QStringLiteral("cb_LoteUso"))->setChecked(true);
    w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
}

bool logHas(const std::string& dir, const QByteArray& text) {
    QFile file(QString::fromStdString(dir) + QStringLiteral("/InfoMigracao.log"));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    QString savedDir_;
    std::string dir_;

private slots:
    void initTestCase() {
        savedDir_ = QDir::currentPath();
        rd::app::installPortugueseTranslations();
    }
    // Qt Test runs this after each test, also a failed one, so the working folder does not carry
    // over.
    void cleanup() { QDir::setCurrent(savedDir_); }

    // A clean-up that waits on a lock held here: the banner is on screen, and
    // the main window, moved meanwhile, is painted where it went.
    void theWindowPaintsWhileAStatementWaits() {
        dir_ = rd::test::tempDir("desktop");
        QDir::setCurrent(QString::fromStdString(dir_));
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        rd::TargetConnection locker;
        locker.connect(target);
        locker.startTransaction();
        // This mode conflicts with all other table locks, so even a plain select on the table
        // waits until the transaction of `locker` ends.
        locker.exec("lock table data.fornecedor in access exclusive mode");

        ModalAnswerer person;
        person.yesTo = [](const QString& text) { return !text.startsWith(QStringLiteral("Deseja visualizar")); };
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.startupDone());
        QCOMPARE(managerTitle(&w), QStringLiteral("Tela Importação - Orbisa Postgres"));
        w.findChild<QCheckBox*>(QStringLiteral("cb_LoteUso"))->setChecked(true);

        bool checked = false;
        // Queued before the click on btnIniciar, which returns only when the run is over, so the
        // checks execute inside the run's own event processing.
        QTimer::singleShot(0, &w, [&] {
            // The run goes on however the checks end.
            struct Release {
                rd::TargetConnection& c;
                ~Release() {
                    try {
                        // Happens on whatever path leaves the lambda, including a failed check;
                        // otherwise the run would wait on the lock and the click would not return.
                        // A failed rollback is swallowed because an exception must not leave a
                        // destructor.
                        c.rollback();
                    } catch (const std::exception&) {
                    }
                }
            } release{locker};
            QTRY_VERIFY_WITH_TIMEOUT(w.aviso() && w.aviso()->text() == QStringLiteral("Removendo dados..."), 20000);
            QTest::qWait(1500);  // the statement is waiting on the lock by now
            rd::app::StatusBanner* banner = w.aviso();
            QVERIFY(banner);
            // grab() has Qt render the widget afresh, so it shows how the banner should look, to
            // be compared with what the screen holds.
            QVERIFY2(differing(onScreen(banner), banner->grab().toImage()) < 0.02, "banner not on screen");
            QVERIFY(!w.isEnabled());

            w.move(w.pos() + QPoint(120, 80));
            QTest::qWait(1500);
            // The same banner still being up shows that the repainting took place during the wait,
            // not after it.
            QVERIFY(w.aviso() == banner);  // still waiting
            // The banner can cover part of the window on screen, so its area, in window
            // coordinates and widened by 2 pixels, is left out.
            const QRect bannerInWindow(w.mapFromGlobal(banner->mapToGlobal(QPoint(0, 0))), banner->size());
            QVERIFY2(differing(onScreen(&w), w.grab().toImage(), bannerInWindow.adjusted(-2, -2, 2, 2)) < 0.02,
                     "main window not repainted after the move");
            checked = true;
        });
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        // A failed check inside the lambda returns from the lambda only; this flag makes the test
        // itself notice that the checks did not reach their end.
        QVERIFY(checked);
        QVERIFY(!w.running());
        QVERIFY(w.isEnabled());
    }

    // Doctor 150 held by another session's open insert: the run waits there.
    // The progress window keeps its clock going and says what it waits for,
    // the banner too, both painted; a stop (the close box's question
    // answered Sim, or SIGTERM) cancels the wait, the window says at once
    // that it stops, and the run ends within two seconds with the area
    // logged as stopped and nothing of doctor 150 on written.
    void aStopDuringALockCancelsTheWaitAndTheWindowSaysWhatItWaitsFor_data() {
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("closed") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void aStopDuringALockCancelsTheWaitAndTheWindowSaysWhatItWaitsFor() {
        QFETCH(bool, bySignal);
        dir_ = rd::test::tempDir("desktop-lock");
        QDir::setCurrent(QString::fromStdString(dir_));
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase(rd::test::sourceDoctors(300));
        prepareTarget(dir_, source, target);
        rd::TargetConnection locker;
        locker.connect(target);
        locker.startTransaction();
        locker.execute("insert into data.medico (codigomedico, nomemedico) values (150, 'TRAVADO')");

        ModalAnswerer person;
        person.yesTo = [](const QString& text) { return !text.startsWith(QStringLiteral("Deseja visualizar")); };
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        w.findChild<QCheckBox*>(QStringLiteral("cb_Medico"))->setChecked(true);

        bool checked = false;
        std::chrono::steady_clock::time_point asked;
        QTimer::singleShot(0, &w, [&] {
            // A failed check lets the run go on; a passed one leaves the lock to the stop.
            struct Release {
                rd::TargetConnection& c;
                bool armed = true;
                ~Release() {
                    try {
                        if (armed) c.rollback();
                    } catch (const std::exception&) {
                    }
                }
            } release{locker};
            QTRY_COMPARE_WITH_TIMEOUT(w.progresso()->situacao(), QStringLiteral("Aguardando o servidor de destino..."), 30000);
            const QString registro = progressLabel(w, "lblRegistroAtual")->text();
            const QString relogio = progressLabel(w, "lblTempoMigracao")->text();
            QTest::qWait(2100);
            QCOMPARE(progressLabel(w, "lblRegistroAtual")->text(), registro);  // still waiting
            QVERIFY2(progressLabel(w, "lblTempoMigracao")->text() != relogio, "the clock stopped");
            QVERIFY(progressLabel(w, "lblSituacao")->isVisible());
            rd::app::StatusBanner* banner = w.aviso();
            QVERIFY(banner);
            QVERIFY(banner->text() == QStringLiteral("Aguardando o servidor de destino...") ||
                    banner->detalhe() == QStringLiteral("Aguardando o servidor de destino..."));
            // The banner sits above the progress window, covering none of it.
            QVERIFY(!banner->frameGeometry().intersects(w.progresso()->frameGeometry()));

            // Moved, the progress window is painted where it went.
            w.progresso()->move(w.progresso()->pos() + QPoint(60, 40));
            QTest::qWait(800);
            const QImage shown = onScreen(w.progresso());
            // Kept where REDODERIVI_TEST_SHOTS says, to be looked at; else in the test's folder.
            const QString shots = qEnvironmentVariable("REDODERIVI_TEST_SHOTS", QString::fromStdString(dir_));
            const QRect both = w.progresso()->frameGeometry().united(banner->frameGeometry()).adjusted(-8, -8, 8, 8);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                .save(shots + QStringLiteral("/espera.png"));
            std::fprintf(stderr, "progress window and banner while waiting: %s/espera.png\n", qPrintable(shots));
            QVERIFY2(differing(shown, w.progresso()->grab().toImage()) < 0.02, "progress window not painted");
            QVERIFY2(differing(onScreen(banner), banner->grab().toImage()) < 0.02, "banner not on screen");

            release.armed = false;
            asked = std::chrono::steady_clock::now();
            if (bySignal) w.terminate(SIGTERM);
            else w.close();
            // Heard at once, before the run has ended.
            QVERIFY(w.running());
            QCOMPARE(w.progresso()->situacao(), QStringLiteral("Interrompendo a migração..."));
            checked = true;
        });
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        const auto took = std::chrono::steady_clock::now() - asked;
        locker.rollback();
        QVERIFY(checked);
        QVERIFY(!w.running());
        QVERIFY2(took < std::chrono::seconds(2),
                 qPrintable(QStringLiteral("%1 ms").arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
        QCOMPARE(w.exitStatus(), bySignal ? 143 : 130);
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!person.anyTextStartsWith(QStringLiteral("Processo concluído")));
        QVERIFY(!person.anyTextStartsWith(QStringLiteral("Erro")));
        QVERIFY(logHas(dir_, "Funcionalidade: Migrar Medicos\r\nInterrompido pelo usu\xe1rio\r\n"));
        QCOMPARE(scalar(target, "select count(*) from data.medico where codigomedico < 150"), 149LL);
        QCOMPARE(scalar(target, "select count(*) from data.medico where codigomedico >= 150"), 0LL);
    }

    // While "Deseja interromper a migração?" is open the run holds at its
    // next row; Não lets it go on to its end.
    void theStopQuestionHoldsTheRun() {
        dir_ = rd::test::tempDir("desktop-hold");
        QDir::setCurrent(QString::fromStdString(dir_));
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase(rd::test::sourceDoctors(3000));
        ModalAnswerer person;
        person.yesTo = [](const QString& text) { return !text.startsWith(QStringLiteral("Deseja visualizar")); };
        person.leaveOpen = [](const QString& text) { return text == QStringLiteral("Deseja interromper a migração?"); };
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        w.findChild<QCheckBox*>(QStringLiteral("cb_Medico"))->setChecked(true);
        bool checked = false;
        QTimer::singleShot(0, &w, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(progressLabel(w, "lblFuncionalidade")->text() == QStringLiteral("Importar Médicos") &&
                                         progressLabel(w, "lblRegistroAtual")->text().toInt() > 50,
                                     30000);
            QTimer::singleShot(0, &w, [&] {
                QTRY_VERIFY(QApplication::activeModalWidget());
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                QTest::qWait(300);
                const QString at = progressLabel(w, "lblRegistroAtual")->text();
                const long long written = scalar(target, "select count(*) from data.medico");
                QTest::qWait(1500);
                QCOMPARE(progressLabel(w, "lblRegistroAtual")->text(), at);
                QCOMPARE(scalar(target, "select count(*) from data.medico"), written);
                QVERIFY(written < 3000);
                box->button(QMessageBox::No)->click();
                checked = true;
            });
            w.close();
        });
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        QVERIFY(checked);
        QVERIFY(!w.running());
        QVERIFY(w.isVisible());
        QCOMPARE(w.exitStatus(), 0);
        QVERIFY(person.anyTextStartsWith(QStringLiteral("Processo concluído")));
        QCOMPARE(scalar(target, "select count(*) from data.medico"), 3000LL);
    }

    // The run ends while the question is open (it waited on its last
    // statement): the question closes itself, and "Processo concluído"
    // comes alone.
    void theStopQuestionClosesItselfWhenTheRunEnds() {
        dir_ = rd::test::tempDir("desktop-selfclose");
        QDir::setCurrent(QString::fromStdString(dir_));
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        prepareTarget(dir_, source, target);
        rd::TargetConnection locker;
        locker.connect(target);
        locker.startTransaction();
        locker.exec("lock table data.controlemigracao in access exclusive mode");

        ModalAnswerer person;
        person.leaveOpen = [](const QString& text) { return text == QStringLiteral("Deseja interromper a migração?"); };
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        w.findChild<QCheckBox*>(QStringLiteral("cb_LoteUso"))->setChecked(true);
        QPointer<QMessageBox> question;
        bool concludedWhileOpen = false;
        person.onShown = [&](const ModalAnswerer::Shown& shown) {
            if (shown.text == QStringLiteral("Processo concluído")) concludedWhileOpen = !question.isNull();
        };
        QTimer::singleShot(0, &w, [&] {
            // Marking the area imported waits on the lock.
            QTRY_COMPARE_WITH_TIMEOUT(w.progresso()->situacao(), QStringLiteral("Aguardando o servidor de destino..."), 30000);
            QTimer::singleShot(0, &w, [&] {
                QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
                question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                locker.rollback();
            });
            w.close();
        });
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        QVERIFY(!w.running());
        QVERIFY(question.isNull());  // closed by itself
        QVERIFY(!concludedWhileOpen);
        QVERIFY(person.anyTextStartsWith(QStringLiteral("Processo concluído")));
        QVERIFY(w.isVisible());
        QCOMPARE(w.exitStatus(), 0);
        QVERIFY(logHas(dir_, "Funcionalidade: Seta Lote em Uso\r\nLotes Encontrados"));
    }

    void everyWindowCarriesItsCaptionAlone() {
        dir_ = rd::test::tempDir("desktop-titles");
        QDir::setCurrent(QString::fromStdString(dir_));
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(managerTitle(&w), QStringLiteral("Tela Importação - Orbisa Postgres"));
        w.MostrarProgresso();
        QVERIFY(QTest::qWaitForWindowExposed(w.progresso()));
        QCOMPARE(managerTitle(w.progresso()), QStringLiteral("Progresso Migração"));
        w.EsconderProgresso();
        QString boxTitle;
        // The title is read here because the box is still open at this point; once message()
        // returns it has been answered.
        person.onShown = [&](const ModalAnswerer::Shown&) {
            if (QWidget* box = QApplication::activeModalWidget()) boxTitle = managerTitle(box);
        };
        w.message("Processo concluído");
        QCOMPARE(boxTitle, QStringLiteral("Aviso"));
    }

    // A logout sends SIGTERM: the idle window closes at once, and says so
    // by its status as a shell reports a program ended by the signal.
    void theIdleWindowClosesOnSigterm() {
        dir_ = rd::test::tempDir("desktop-sigterm");
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        // Config.Ini lives beside the executable.
        const QString exe = QString::fromStdString(dir_) + QStringLiteral("/redoderivi");
        QVERIFY(QFile::copy(QStringLiteral(RD_APP_PATH), exe));
        rd::test::writeConfig(dir_, source, target);
        QProcess app;
        app.setWorkingDirectory(QString::fromStdString(dir_));
        app.start(exe, {});
        QVERIFY(app.waitForStarted());
        // Connected and idle: the log is created at start.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QString::fromStdString(dir_) + QStringLiteral("/InfoMigracao.log")), 10000);
        QTest::qWait(1500);
        ::kill(app.processId(), SIGTERM);
        QVERIFY2(app.waitForFinished(5000), "still running after SIGTERM");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 128 + SIGTERM);
    }
};

namespace {

// An X server of its own with a window manager on it; false when the
// desktop programs are missing.
bool startDesktop(std::vector<pid_t>& children) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return false;
    // Starting from the process id spreads parallel runs over different displays: id 12345 starts
    // at 135. Numbers whose socket already exists are passed over.
    int display = 90 + static_cast<int>(::getpid() % 100);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))) ++display;
    const std::string name = ":" + std::to_string(display);
    auto spawn = [&](std::vector<std::string> args) {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            // Reached only when execvp fails; _exit leaves without running the exit handlers
            // inherited from the parent.
            _exit(127);
        }
        children.push_back(pid);
    };
    spawn({"Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    // Waits for the server's socket for up to 100 times 50 ms, about 5 seconds.
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i) ::usleep(50000);
    if (!QFile::exists(socket)) return false;
    ::setenv("DISPLAY", name.c_str(), 1);
    // Must follow the setting of DISPLAY, which the child inherits and uses to find the new
    // server.
    spawn({"openbox"});
    ::usleep(1000000);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

}  // namespace

// Written by hand because the display and the Qt platform must be set before QApplication is
// constructed.
int main(int argc, char** argv) {
    std::vector<pid_t> children;
    if (!startDesktop(children)) {
        std::fprintf(stderr, "desktop_test: Xvfb and openbox are needed (scripts/install-deps); skipped\n");
        return 0;
    }
    int status;
    {
        // The inner block destroys the application while its X server is still running.
        QApplication app(argc, argv);
        DesktopTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    // Goes backwards so that the window manager stops before the server it is connected to;
    // waitpid then collects the ended process.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        ::kill(*it, SIGTERM);
        ::waitpid(*it, nullptr, 0);
    }
    return status;
}

#include "desktop_test.moc"
