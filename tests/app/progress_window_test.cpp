// The progress window as the run drives it through the window's interface.

#include "ModalAnswerer.h"

#include "TelaProgresso.h"
#include "frm_TelaImportacao.h"
#include "harness/TestServers.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;
using rd::app::TelaProgresso;

// Takes the progress window through show, start, advance, finish and hide by calls on the main
// window, reading the result from child widgets found by object name, so those names are part of
// what is tested. The other two tests open no window: Qt Test runs each once per row of its
// matching _data slot, and they call the static functions formatarTempo and tempoRestante
// directly. The tests share a temporary current folder, entered before the first and left after
// the last.
class ProgressWindowTest : public QObject {
    Q_OBJECT

    QString savedDir_;

private slots:
    // The current folder belongs to the whole process, so the old one is saved before the switch.
    // The first test builds its Config.Ini path from the new one.
    void initTestCase() {
        savedDir_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(rd::test::tempDir("progress")));
    }
    void cleanupTestCase() { QDir::setCurrent(savedDir_); }

    // The steps build on each other: each call starts from the state the previous one left, so
    // their order matters.
    void theLabelsAndTheGaugeFollowTheRun() {
        rd::test::ModalAnswerer person;
        rd::app::frm_TelaImportacao w(QDir::current().absoluteFilePath(QStringLiteral("Config.Ini")).toStdString());
        TelaProgresso* p = w.progresso();
        auto label = [&](const char* name) { return p->findChild<QLabel*>(QLatin1String(name))->text(); };
        auto gauge = [&] { return p->findChild<QProgressBar*>(QStringLiteral("gauge")); };

        QCOMPARE(p->windowTitle(), QStringLiteral("Progresso Migração"));
        // Equal minimum and maximum sizes are how Qt fixes a window's size.
        QCOMPARE(p->minimumSize(), p->maximumSize());
        QVERIFY(p->width() >= 388 && p->height() >= 123);
        QVERIFY(!(p->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(label("lblTeste"), QStringLiteral("Migrando:"));
        QCOMPARE(label("lbl1"), QStringLiteral("Total Registros: "));
        QCOMPARE(label("lbl2"), QStringLiteral("Registro Atual:"));
        QCOMPARE(label("lbl3"), QStringLiteral("Horário Inicio:"));
        QCOMPARE(label("lbl4"), QStringLiteral("Tempo Migração:"));
        QCOMPARE(gauge()->minimum(), 0);
        QCOMPARE(gauge()->maximum(), 100);
        QVERIFY(gauge()->isTextVisible());

        w.MostrarProgresso();
        QVERIFY(p->isVisible());
        QVERIFY(!p->isModal());

        // The total is passed as text. The record label starts at 1 while the gauge is still at 0.
        w.IniciarProgresso("Migrar Grupos", "1000");
        QCOMPARE(label("lblFuncionalidade"), QStringLiteral("Migrar Grupos"));
        QCOMPARE(label("lblNrTotalRegistros"), QStringLiteral("1000"));
        QCOMPARE(label("lblRegistroAtual"), QStringLiteral("1"));
        QCOMPARE(gauge()->value(), 0);
        QCOMPARE(label("lblTempoMigracao"), QStringLiteral("00:00:00"));
        // The start time comes from the clock, so only its shape can be compared.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(label("lblInicio")).hasMatch());
        QVERIFY(!p->findChild<QLabel*>(QStringLiteral("lblTempoRestante"))->isVisibleTo(p));

        // 999 of 1000 is 99.9 percent; rounding would show 100 with a row still to go.
        w.AvancarProgresso(999);  // truncated, not rounded
        QCOMPARE(gauge()->value(), 99);
        QCOMPARE(label("lblRegistroAtual"), QStringLiteral("999"));
        QVERIFY(p->findChild<QLabel*>(QStringLiteral("lblTempoRestante"))->isVisibleTo(p));

        // 1500 of 1000 would be 150 percent: the gauge stops at its maximum.
        w.AvancarProgresso(1500);
        QCOMPARE(gauge()->value(), 100);

        // Finishing empties the gauge but leaves the last record number, 1500, in place.
        w.FinalizarProgresso();
        QCOMPARE(label("lblFuncionalidade"), QStringLiteral("Processo Concluído"));
        QCOMPARE(gauge()->value(), 0);
        QCOMPARE(label("lblRegistroAtual"), QStringLiteral("1500"));

        // The person cannot close it; only the run hides it.
        p->close();
        QVERIFY(p->isVisible());
        // Qt dialogs handle Escape through reject() rather than close(), so it is tried
        // separately.
        QTest::keyClick(p, Qt::Key_Escape);
        QVERIFY(p->isVisible());
        w.EsconderProgresso();
        QVERIFY(!p->isVisible());
    }

    // 3661 seconds are 1 hour, 1 minute and 1 second. 86405 is 5 past the 86400 of a full day, and
    // the day is dropped.
    void elapsedTimeIsATimeOfDay_data() {
        QTest::addColumn<long long>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << 0LL << "00:00:00";
        QTest::newRow("under a minute") << 59LL << "00:00:59";
        QTest::newRow("hours") << 3661LL << "01:01:01";
        QTest::newRow("last second of a day") << 86399LL << "23:59:59";
        QTest::newRow("wraps after a day") << 86405LL << "00:00:05";
    }
    void elapsedTimeIsATimeOfDay() {
        QFETCH(long long, seconds);
        QFETCH(QString, shown);
        QCOMPARE(TelaProgresso::formatarTempo(std::chrono::seconds(seconds)), shown);
    }

    // The expected values fit elapsed * (total - current) / current: at a tenth, 10 * 900 / 100 =
    // 90. 99 of 1000 is just under the threshold, and a zero total or a current past the total
    // gives no estimate.
    void remainingTimeOnceATenthHasPassed_data() {
        QTest::addColumn<long long>("total");
        QTest::addColumn<long long>("current");
        QTest::addColumn<long long>("elapsed");
        QTest::addColumn<long long>("remaining");  // -1: not shown
        QTest::newRow("before a tenth") << 1000LL << 99LL << 10LL << -1LL;
        QTest::newRow("at a tenth") << 1000LL << 100LL << 10LL << 90LL;
        QTest::newRow("half way") << 200LL << 100LL << 30LL << 30LL;
        QTest::newRow("done") << 50LL << 50LL << 7LL << 0LL;
        QTest::newRow("past the total") << 50LL << 60LL << 7LL << -1LL;
        QTest::newRow("no rows") << 0LL << 1LL << 7LL << -1LL;
    }
    void remainingTimeOnceATenthHasPassed() {
        QFETCH(long long, total);
        QFETCH(long long, current);
        QFETCH(long long, elapsed);
        QFETCH(long long, remaining);
        rd::ProgressState s;
        s.total = total;
        s.current = current;
        // Any fixed instant will do, since start and now are both set here and the outcome does
        // not depend on the real clock.
        s.start = std::chrono::system_clock::time_point(1000h);
        s.now = s.start + std::chrono::seconds(elapsed);
        const auto left = TelaProgresso::tempoRestante(s);
        // Zero is a real result, for a finished area, so only negative values stand for an empty
        // optional.
        if (remaining < 0) {
            QVERIFY(!left);
        } else {
            QVERIFY(left);
            QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(*left).count(), remaining);
        }
    }
};

QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
