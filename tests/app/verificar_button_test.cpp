// The window's "&Verificar": beside the three buttons, in their style, and
// the check's list shown to the person on real databases.
#include "ConfigFor.h"
#include "ModalAnswerer.h"
#include "frm_TelaImportacao.h"
#include "harness/TestServers.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

using rd::app::frm_TelaImportacao;
using rd::test::ModalAnswerer;

class VerificarButtonTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheProblemsAndThenNothingFound() {
        const std::string dir = rd::test::tempDir("verificar");
        QDir::setCurrent(QString::fromStdString(dir));
        const rd::ConnectionSettings target =
            rd::test::freshTargetDatabase("ALTER TABLE data.fornecedor ALTER COLUMN emailfornecedor TYPE varchar(40);");
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir, source, target));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        auto* b = w.findChild<QPushButton*>(QStringLiteral("btnVerificar"));
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("Ve&rificar"));
        QVERIFY(b->font().bold());
        QCOMPARE(b->height(), w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->height());
        QCOMPARE(b->parentWidget(), w.findChild<QPushButton*>(QStringLiteral("btnConfigurarIni"))->parentWidget());

        person.shown.clear();
        b->click();
        QVERIFY(person.anyTextStartsWith(QStringLiteral("Selecione ao menos uma opção")));

        w.findChild<QCheckBox*>(QStringLiteral("cb_Fornecedor"))->setChecked(true);
        person.shown.clear();
        b->click();
        QVERIFY(person.anyTextStartsWith(QString::fromUtf8(
            "Opção \"Fornecedor\": a coluna fornecedor.emailfornecedor tem 40 caracteres no destino e a migração grava até 60")));
        QVERIFY(w.isEnabled());

        w.findChild<QCheckBox*>(QStringLiteral("cb_Fornecedor"))->setChecked(false);
        w.findChild<QCheckBox*>(QStringLiteral("cb_Grupo"))->setChecked(true);
        person.shown.clear();
        b->click();
        QVERIFY(person.anyTextStartsWith(QStringLiteral("Nenhum problema encontrado")));
    }
};

QTEST_MAIN(VerificarButtonTest)
#include "verificar_button_test.moc"
