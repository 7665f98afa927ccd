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
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdlib>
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
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
    xprop.waitForFinished(5000);
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const int q = out.indexOf(QLatin1Char('"'));
    // Takes what is between the first quote and the closing one at the end: for x = "Aviso", 11
    // characters with the quote at 4, it takes 5 from position 5. Output without a quote is
    // returned whole, so a failed comparison shows it.
    return q < 0 ? out : out.mid(q + 1, out.size() - q - 2);
}

}  // namespace

// Needs the display that main() prepares, since it compares real screen contents and window
// titles. The tests change the working folder, which is saved once at the start.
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

    // A logout sends SIGTERM: the idle window closes at once.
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
        // A process killed by the default action of SIGTERM is reported as CrashExit, so
        // NormalExit with code 0 shows that the program ended by itself.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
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
