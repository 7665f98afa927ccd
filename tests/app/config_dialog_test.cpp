// "Configurar .Ini": loading, writing the six keys, keeping users and
// passwords, and a write that fails.

#include "ModalAnswerer.h"

#include "frm_ConfigIni.h"
#include "frm_TelaImportacao.h"
#include "data/ConfigIni.h"
#include "harness/TestServers.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using rd::app::frm_ConfigIni;
using rd::test::ModalAnswerer;

namespace {

// Finds a line edit by object name at any depth below w. The result is null when no QLineEdit
// carries that name, which layoutAndCaptions checks for each of the six before using it.
QLineEdit* edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(QLatin1String(name)); }

// The order here is a contract: the width table in layoutAndCaptions and the value lists given to
// type() are matched to these names by index, source host, database and port first, then the same
// three for the destination.
const char* const kEdits[] = {"edtOrigemHost",  "edtOrigemBanco",  "edtOrigemPorta",
                              "edtDestinoHost", "edtDestinoBanco", "edtDestinoPorta"};

// values must hold six strings in kEdits order, as they are indexed without a count. An empty
// string clears its edit, which is how the tests leave the source port blank.
void type(QWidget& dialog, const QStringList& values) {
    for (int i = 0; i < 6; ++i) edit(dialog, kEdits[i])->setText(values[i]);
}

}  // namespace

// Each test makes its own folder and dialog, so the tests share no state and one can be run alone.
class ConfigDialogTest : public QObject {
    Q_OBJECT

private slots:
    void layoutAndCaptions() {
        frm_ConfigIni d(rd::test::tempDir("cfg-layout") + "/Config.Ini");
        QCOMPARE(d.windowTitle(), QStringLiteral("Configurar .Ini"));
        // Equal minimum and maximum sizes are what keeps the person from resizing the dialog.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(d.width() >= 353 && d.height() >= 304);
        const int widths[] = {100, 240, 50, 100, 100, 50};  // the source database is a path
        for (int i = 0; i < 6; ++i) {
            QLineEdit* e = edit(d, kEdits[i]);
            QVERIFY2(e, kEdits[i]);
            QCOMPARE(e->width(), widths[i]);
            // Without a mask the edits take any text. A mask would add its own characters to the
            // text, and a path such as C:\Dados\BASE.FDB could not be entered freely.
            QVERIFY(e->inputMask().isEmpty());
        }
        auto* gerar = d.findChild<QPushButton*>(QStringLiteral("btn1"));
        QCOMPARE(gerar->text(), QStringLiteral("Gerar"));
        QVERIFY(gerar->font().bold());
        // The bold labels are the section headings. The whole list is compared, so a further bold
        // label, or the two in the other order, fails as well.
        QStringList headings;
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->font().bold()) headings << l->text();
        QCOMPARE(headings, (QStringList{QStringLiteral("Dados Origem"), QStringLiteral("Dados Destino")}));
    }

    void gerarCreatesTheFileReadableByItsOwnerOnly() {
        const std::string path = rd::test::tempDir("cfg-new") + "/Config.Ini";
        // Has to exist before the click, because the message shown by Gerar is recorded here and
        // checked afterwards.
        ModalAnswerer person;
        frm_ConfigIni d(path);
        d.show();
        for (const char* name : kEdits) QVERIFY(edit(d, name)->text().isEmpty());
        // The backslashes in the database path are part of the test: the path has to come back
        // from the file unchanged, not read as escapes.
        type(d, {"origem", "C:\\Dados\\BASE.FDB", "3050", "destino", "tarvos", "5432"});
        d.findChild<QPushButton*>(QStringLiteral("btn1"))->click();

        // Comparing the whole list also proves that exactly one message was shown.
        QCOMPARE(person.texts("message"), std::vector<QString>{QStringLiteral("Arquivo Config.Ini gerado com sucesso!\n"
                                                           "As novas configurações valem a partir da próxima vez que o "
                                                           "programa for aberto.")});
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // A new ConfigIni reads the file from disk, so these checks see what was written and not
        // what the edits still hold.
        const rd::ConfigSettings s = rd::ConfigIni(path).read();
        QCOMPARE(QString::fromStdString(s.origemHost), QStringLiteral("origem"));
        QCOMPARE(QString::fromStdString(s.origemBanco), QStringLiteral("C:\\Dados\\BASE.FDB"));
        QCOMPARE(QString::fromStdString(s.origemPorta), QStringLiteral("3050"));
        QCOMPARE(QString::fromStdString(s.destinoHost), QStringLiteral("destino"));
        QCOMPARE(QString::fromStdString(s.destinoBanco), QStringLiteral("tarvos"));
        QCOMPARE(QString::fromStdString(s.destinoPorta), QStringLiteral("5432"));
        struct stat st {};
        QCOMPARE(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits from st_mode. 0600 lets the owner read and write and
        // gives group and others nothing, since the same file can hold the Senha keys.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void roundTripKeepsUsersAndPasswords() {
        const std::string path = rd::test::tempDir("cfg-keep") + "/Config.Ini";
        {
            // The block ends this writer's life before the dialog opens the file. No Porta is
            // written under Origem, so the dialog also starts from a file that lacks one of its
            // keys.
            rd::ConfigIni ini(path);
            ini.writeValue("Origem", "Host", "velho");
            ini.writeValue("Origem", "Banco", "/dados/base.fdb");
            ini.writeValue("Origem", "Usuario", "SYSDBA");
            ini.writeValue("Origem", "Senha", "masterkey");
            ini.writeValue("Destino", "Host", "pg");
            ini.writeValue("Destino", "Banco", "tarvos");
            ini.writeValue("Destino", "Porta", "5432");
            ini.writeValue("Destino", "Usuario", "postgres");
            ini.writeValue("Destino", "Senha", "segredo");
        }
        ModalAnswerer person;
        frm_ConfigIni d(path);
        d.show();
        QCOMPARE(edit(d, "edtOrigemHost")->text(), QStringLiteral("velho"));
        QCOMPARE(edit(d, "edtOrigemBanco")->text(), QStringLiteral("/dados/base.fdb"));
        QCOMPARE(edit(d, "edtDestinoPorta")->text(), QStringLiteral("5432"));
        edit(d, "edtOrigemHost")->setText(QStringLiteral("novo"));
        edit(d, "edtDestinoBanco")->clear();  // an empty edit writes an empty key
        d.findChild<QPushButton*>(QStringLiteral("btn1"))->click();
        QVERIFY(!d.isVisible());

        // The dialog has no edit for Usuario and Senha, so Gerar must change its six keys inside
        // the existing file. Rebuilding the file from the edits would lose the four values checked
        // last.
        const rd::ConfigSettings s = rd::ConfigIni(path).read();
        QCOMPARE(QString::fromStdString(s.origemHost), QStringLiteral("novo"));
        QCOMPARE(QString::fromStdString(s.destinoBanco), QString());
        QCOMPARE(QString::fromStdString(s.origemUsuario), QStringLiteral("SYSDBA"));
        QCOMPARE(QString::fromStdString(s.origemSenha), QStringLiteral("masterkey"));
        QCOMPARE(QString::fromStdString(s.destinoUsuario), QStringLiteral("postgres"));
        QCOMPARE(QString::fromStdString(s.destinoSenha), QStringLiteral("segredo"));
    }

    void typingSurvivesSwitchingWindowsAndReopeningReloads() {
        const std::string path = rd::test::tempDir("cfg-activate") + "/Config.Ini";
        rd::ConfigIni(path).writeValue("Origem", "Host", "arquivo");
        frm_ConfigIni d(path);
        d.show();
        edit(d, "edtOrigemHost")->setText(QStringLiteral("digitado"));
        // sendEvent delivers at once, so the dialog has handled both events before the text is
        // compared. A reload tied to activation would put "arquivo" back over "digitado".
        QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
        QApplication::sendEvent(&d, &deactivate);
        QApplication::sendEvent(&d, &activate);
        QCOMPARE(edit(d, "edtOrigemHost")->text(), QStringLiteral("digitado"));
        // Closed with the close box: nothing written, and the next opening
        // shows the file again.
        d.close();
        QCOMPARE(QString::fromStdString(rd::ConfigIni(path).read().origemHost), QStringLiteral("arquivo"));
        // The same object is shown a second time, so the file has to be read on showing and not
        // just on construction.
        d.show();
        QCOMPARE(edit(d, "edtOrigemHost")->text(), QStringLiteral("arquivo"));
    }

    void aFailedWriteIsShownAndTheDialogStaysOpen() {
        const std::string dir = rd::test::tempDir("cfg-fail");
        {  // a plain file where the folder should be: not even root can write there
            QFile f(QString::fromStdString(dir + "/pasta"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ModalAnswerer person;
        frm_ConfigIni d(dir + "/pasta/Config.Ini");
        d.show();
        type(d, {"origem", "base.fdb", "", "destino", "tarvos", "5432"});
        d.findChild<QPushButton*>(QStringLiteral("btn1"))->click();
        const std::vector<QString> messages = person.texts("message");
        // The count comes first because a failed QCOMPARE leaves the test, and messages[0] needs
        // an element.
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(messages[0].startsWith(QStringLiteral("Arquivo Config.Ini não foi gravado!\n")));
        QVERIFY(d.isVisible());
        QCOMPARE(edit(d, "edtOrigemHost")->text(), QStringLiteral("origem"));
    }

    void theMainWindowsButtonRefreshesTheLabels() {
        const std::string dir = rd::test::tempDir("cfg-button");
        ModalAnswerer person;
        // The dialog opens and closes inside the click on btnConfigurarIni, so it has to be filled
        // from this callback. The cast lets any other dialog pass untouched.
        person.otherDialog = [](QWidget* w) {
            if (auto* d = qobject_cast<frm_ConfigIni*>(w)) {
                type(*d, {"origem", "base.fdb", "", "destino", "tarvos", "5432"});
                d->findChild<QPushButton*>(QStringLiteral("btn1"))->click();
            }
        };
        // The window creates its log in the working directory, so the test moves there for the
        // window's work. The old directory is restored before the checks, because a failing check
        // returns at once and would skip it.
        const QString saved = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir));
        rd::app::frm_TelaImportacao w(dir + "/Config.Ini");
        w.findChild<QPushButton*>(QStringLiteral("btnConfigurarIni"))->click();
        QDir::setCurrent(saved);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblHostOrigem"))->text(), QStringLiteral("origem"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblBancoDestino"))->text(), QStringLiteral("tarvos"));
        QVERIFY(!w.target().connected());  // new settings reach the connections at the next start
    }
};

// The macro supplies main() with a QApplication. The moc file is included after it because a class
// with Q_OBJECT declared in a .cpp needs its generated code in the same unit.
QTEST_MAIN(ConfigDialogTest)
#include "config_dialog_test.moc"
