// The window's "&Verificar": beside the three buttons, in their style, and
// the check's list shown to the person on real databases.
#include "ConfigFor.h"
#include "ModalAnswerer.h"
#include "frm_TelaImportacao.h"
#include "harness/TestServers.h"

#include "ReportViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

namespace {

// The Alt letters of a caption ("&Grupo": g); "&&" is a plain ampersand.
void accelerator(const QString& text, const QString& where, QMap<QChar, QStringList>& seen) {
    // Stopping one short of the end means a trailing "&" is never read past the text, and an empty
    // caption adds nothing.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            // Steps over the second "&" of a pair. In "A&&B" the pair sits at 1 and 2 and the scan
            // resumes at B; otherwise the second "&" would record b as a shortcut.
            ++i;
            continue;
        }
        // Lower case puts "&Grupo" and "&grupo" under one key, as Alt shortcuts ignore case. The
        // stored text is what the failure message prints.
        seen[text[i + 1].toLower()] << where + QStringLiteral(": ") + text;
    }
}

// Every caption of a window, its pages' titles included, takes its own letter.
QString repeatedAccelerators(QWidget* window) {
    QMap<QChar, QStringList> seen;
    // findChildren descends through the whole tree and includes hidden widgets, so captions on
    // different tab pages are compared with each other too.
    for (auto* b : window->findChildren<QAbstractButton*>()) accelerator(b->text(), b->objectName(), seen);
    for (auto* g : window->findChildren<QGroupBox*>()) accelerator(g->title(), g->objectName(), seen);
    // Qt gives a label a shortcut only when it has a buddy; without one, its "&" is plain text.
    for (auto* l : window->findChildren<QLabel*>())
        if (l->buddy()) accelerator(l->text(), l->objectName(), seen);
    for (auto* t : window->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) accelerator(t->tabText(i), t->objectName(), seen);
    // One line per letter with two or more captions, in letter order since QMap is sorted. An
    // empty result means no repeats.
    QString out;
    for (auto it = seen.begin(); it != seen.end(); ++it)
        if (it.value().size() > 1) out += QString(it.key()) + QStringLiteral(" <- ") + it.value().join(QStringLiteral(", ")) + QStringLiteral("\n");
    return out;
}

}  // namespace

using rd::app::frm_TelaImportacao;
using rd::test::ModalAnswerer;

// Each slot runs as a test of its own, with a fresh folder, fresh databases and its own window.
// The working directory belongs to the whole process, so each test sets it again.
class VerificarButtonTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheProblemsAndThenNothingFound() {
        const std::string dir = rd::test::tempDir("verificar");
        QDir::setCurrent(QString::fromStdString(dir));
        // Narrowing this one column to 40 gives the check exactly one known problem, the "40 ...
        // até 60" expected below.
        const rd::ConnectionSettings target =
            rd::test::freshTargetDatabase("ALTER TABLE data.fornecedor ALTER COLUMN emailfornecedor TYPE varchar(40);");
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir, source, target));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        auto* b = w.findChild<QPushButton*>(QStringLiteral("btnVerificar"));
        QVERIFY(b);
        // The mark stands before the r, so the shortcut is Alt+R and leaves V free.
        QCOMPARE(b->text(), QStringLiteral("Ve&rificar"));
        QVERIFY(b->font().bold());
        QCOMPARE(b->height(), w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->height());
        // Being in the same row is tested through the shared parent widget; positions are not
        // compared.
        QCOMPARE(b->parentWidget(), w.findChild<QPushButton*>(QStringLiteral("btnConfigurarIni"))->parentWidget());

        // Emptied before each click, so that a box from start-up or from an earlier click cannot
        // satisfy the next expectation.
        person.shown.clear();
        b->click();
        QVERIFY(person.anyTextStartsWith(QStringLiteral("Selecione ao menos uma opção")));

        // setChecked emits toggled but not clicked, unlike the click() used in the products test
        // below.
        w.findChild<QCheckBox*>(QStringLiteral("cb_Fornecedor"))->setChecked(true);
        person.shown.clear();
        b->click();
        QVERIFY(person.anyTextStartsWith(QString::fromUtf8(
            "Opção \"Fornecedor\": a coluna fornecedor.emailfornecedor tem 40 caracteres no destino e a migração grava até 60")));
        QVERIFY(w.isEnabled());

        // Fornecedor has to be unticked first: its column is still 40 wide and would be reported
        // again.
        w.findChild<QCheckBox*>(QStringLiteral("cb_Fornecedor"))->setChecked(false);
        w.findChild<QCheckBox*>(QStringLiteral("cb_Grupo"))->setChecked(true);
        person.shown.clear();
        b->click();
        QVERIFY(person.anyTextStartsWith(QStringLiteral("Nenhum problema encontrado")));
    }

    // Alt+V was both the log and the check.
    void everyWindowHasUniqueAccelerators() {
        const std::string dir = rd::test::tempDir("atalhos");
        QDir::setCurrent(QString::fromStdString(dir));
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir, rd::test::freshSourceDatabase(), rd::test::freshTargetDatabase()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString repeated = repeatedAccelerators(&w);
        QVERIFY2(repeated.isEmpty(), qPrintable(repeated));
        // This list holds w again along with any other window, hidden ones included. Each is
        // examined by itself, so two unrelated windows may use the same letter.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const QString r = repeatedAccelerators(top);
            QVERIFY2(r.isEmpty(), qPrintable(top->objectName() + QStringLiteral(": ") + r));
        }
    }

    // Before the groups ever ran the target has no group column: ticking the
    // products says nothing raw, and the check names the groups.
    void tickingTheProductsBeforeTheGroupsShowsNoServerError() {
        const std::string dir = rd::test::tempDir("produto-sem-setor");
        QDir::setCurrent(QString::fromStdString(dir));
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir, rd::test::freshSourceDatabase(), rd::test::freshTargetDatabase()));
        w.show();
        // Start-up must be over before the list is cleared, or its late messages would mix with
        // those of the tick.
        QTRY_VERIFY(w.startupDone());
        person.shown.clear();
        w.findChild<QCheckBox*>(QStringLiteral("cb_Produto"))->click();
        // "ERROR" is the severity word PostgreSQL puts in its messages, so finding it means raw
        // server text reached the person.
        for (const ModalAnswerer::Shown& m : person.shown) QVERIFY2(!m.text.contains(QStringLiteral("ERROR")), qPrintable(m.text));
        w.findChild<QPushButton*>(QStringLiteral("btnVerificar"))->click();
        QVERIFY(person.anyTextStartsWith(QString::fromUtf8("Opção \"Produto\"")));
        // The list is not cleared after the tick, so this loop covers the boxes of both the tick
        // and the check; one of them has to name the column and its option.
        bool named = false;
        for (const ModalAnswerer::Shown& m : person.shown) {
            QVERIFY2(!m.text.contains(QStringLiteral("ERROR")), qPrintable(m.text));
            named = named || m.text.contains(QString::fromUtf8("grupo.setorfc não existe no destino; ela é criada pela opção \"Grupo\""));
        }
        QVERIFY(named);
    }

    // From the main window: a run's report, never a rehearsal's; in the
    // window's own viewer when nothing else opens it.
    void theMainWindowOpensTheReport() {
        const std::string dir = rd::test::tempDir("abrir-relatorio");
        QDir::setCurrent(QString::fromStdString(dir));
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir, rd::test::freshSourceDatabase(), rd::test::freshTargetDatabase()));
        w.show();
        QTRY_VERIFY(w.startupDone());
        auto* b = w.findChild<QPushButton*>(QStringLiteral("btnAbrirRelatorio"));
        QVERIFY(b);
        person.shown.clear();
        b->click();
        QVERIFY(person.anyTextStartsWith(QString::fromUtf8("Nenhum relatório de migração encontrado")));

        const QDir d(QString::fromStdString(dir));
        // The rehearsal carries the later date, 2 January against 1 January, so simply taking the
        // newest name would open the wrong file.
        const QString run = d.absoluteFilePath(QStringLiteral("RelatorioMigracao-20240101-100000.html"));
        const QString rehearsal = d.absoluteFilePath(QStringLiteral("RelatorioMigracao-20240102-100000-ensaio.html"));
        for (const QString& f : {run, rehearsal}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The letters are written as UTF-8 bytes and the page declares no charset; the
            // viewer's text is compared with the decoded words below.
            file.write("<html><body><h1>Relat\xc3\xb3rio da migra\xc3\xa7\xc3\xa3o</h1></body></html>");
        }
        QStringList opened;
        w.setReportOpener([&](const QString& path) {
            opened << path;
            return false;  // nothing opened it
        });
        b->click();
        // Equality with a one-item list also proves that the opener was called just once.
        QCOMPARE(opened, QStringList{run});
        // Where xdg-open is installed, the viewer is not examined, since another program may take
        // the file.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
            QVERIFY(w.reportViewer());
            QVERIFY(w.reportViewer()->isVisible());
            QVERIFY(w.reportViewer()->text().contains(QString::fromUtf8("Relatório da migração")));
        }
    }
};

// Supplies main with a QApplication and runs the slots in order of declaration. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(VerificarButtonTest)
#include "verificar_button_test.moc"
