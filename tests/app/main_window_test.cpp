// The main window: its controls, the option handlers with their target
// lookups, start-up from Config.Ini, and a run started from the button on a
// real source and target.

#include "ConfigFor.h"
#include "ModalAnswerer.h"

#include "LogViewer.h"
#include "StatusBanner.h"
#include "TelaProgresso.h"
#include "Translations.h"
#include "frm_TelaImportacao.h"
#include "data/ConfigIni.h"
#include "data/TargetConnection.h"
#include "harness/TestServers.h"
#include "migration/engine/RunTable.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

using rd::app::frm_TelaImportacao;
using rd::test::ModalAnswerer;

namespace {

// The tab page that holds `w`, or the window for the panels above the pages.
QWidget* pageOf(QWidget* w) {
    // A QTabWidget keeps its pages in an inner QStackedWidget, so the ancestor whose parent is
    // such a stack is the page. The walk starts at w itself, so a page given as w is returned
    // unchanged.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->parentWidget() && qobject_cast<QStackedWidget*>(p->parentWidget())) return p;
    // Reached when no stack was found on the way up, as for the option boxes that stand outside
    // the tabs.
    return w->window();
}

// isVisibleTo tells whether the widget would show if its page did. Plain isVisible would be false
// for widgets on the tabs not selected, and for everything while the window itself has not been
// shown. A widget that is its own page counts as visible.
bool visibleOnItsPage(QWidget* w) {
    QWidget* page = pageOf(w);
    return w == page || w->isVisibleTo(page);
}

QCheckBox* box(QWidget& window, const char* name) { return window.findChild<QCheckBox*>(QLatin1String(name)); }
QLineEdit* edit(QWidget& window, const char* name) { return window.findChild<QLineEdit*>(QLatin1String(name)); }
// Page numbers in the tests are indexes into this tab widget, in the order of the captions checked
// in the first test: 1 is the group page, 2 the product page, 5 the formula page.
QTabWidget* pages(QWidget& window) { return window.findChild<QTabWidget*>(QStringLiteral("pgcFramePrincipal")); }

// Remembers, at every change of the progress display, whether the person
// could use the main window and saw the progress window.
class WatchedWindow : public frm_TelaImportacao {
public:
    using frm_TelaImportacao::frm_TelaImportacao;
    // Holds values copied at the moment of a change. Both windows change state again before the
    // run is over, so asking them afterwards would answer a different question.
    struct Seen {
        std::string title;
        bool windowEnabled;
        bool progressVisible;
        bool progressEnabled;
    };
    // One entry for each call of progressChanged, in order. It grows through the whole run and is
    // read once the run has ended.
    std::vector<Seen> progressSeen;

protected:
    // The base class goes first, so that the progress window already reflects this state when it
    // is sampled. Sampling before it would record the situation of the previous change.
    void progressChanged(const rd::ProgressState& state) override {
        frm_TelaImportacao::progressChanged(state);
        progressSeen.push_back({state.title, isEnabled(), progresso()->isVisible(), progresso()->isEnabled()});
    }
};

}  // namespace

// The window writes InfoMigracao.log to the working directory, so each test enters a folder of its
// own and cleanup() leaves it again. Within a test the order is folder, ModalAnswerer, then
// window, as the constructor can already show a message.
class MainWindowTest : public QObject {
    Q_OBJECT

    QString savedDir_;
    // Folder of the test that is running, set by enterFreshDir. Config.Ini, the log and the run
    // reports of that test all lie in it.
    std::string dir_;

    // Changes the directory of the whole process, not just of this object, which is why relative
    // names such as InfoMigracao.log work in the tests. Call it before a window is created, or the
    // log goes to the previous directory.
    void enterFreshDir(const char* hint) {
        dir_ = rd::test::tempDir(hint);
        QDir::setCurrent(QString::fromStdString(dir_));
    }

private slots:
    // Qt Test runs this once before the first test. If the translations are not found the check
    // fails here and no test runs, since the boxes' buttons are compared by their Portuguese
    // captions Sim, Não and OK.
    void initTestCase() {
        savedDir_ = QDir::currentPath();
        QVERIFY2(rd::app::installPortugueseTranslations(), "Qt's Portuguese translations (scripts/install-deps)");
    }
    // Qt Test calls this after each test, also after a failed one, so a test that returns early
    // does not leave the next one in its folder.
    void cleanup() { QDir::setCurrent(savedDir_); }

    void everyControlWithItsCaptionDefaultVisibilityAndState() {
        enterFreshDir("controls");
        // Without a Config.Ini the constructor reports that it has to be configured, so the
        // answerer must be there before the window.
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");

        QCOMPARE(w.windowTitle(), QStringLiteral("Tela Importação - Orbisa Postgres"));
        QCOMPARE(w.minimumSize(), w.maximumSize());  // fixed border
        QVERIFY(w.width() >= 739 && w.height() >= 643);
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);

        // Visibility and enabling are separate facts and both are checked: cb_GrupoAcabado is
        // hidden yet enabled, while cb_Lote and its neighbour cb_LoteSemiAcabado differ in both.
        struct CheckRow {
            const char* name;
            const char* caption;
            bool visible;
            bool enabled;
        };
        // The names are the keys that tie these rows to the window. Captions do not identify a
        // box, since four of the quantity boxes read "Importa Quantidade".
        const CheckRow checks[] = {
            {"cb_Grupo", "Grupo", true, true},
            {"cb_Produto", "Produto", true, true},
            {"cb_Medico", "Médico", true, true},
            {"cb_Cliente", "Cliente/Paciente", true, true},
            {"cb_FormulaPadrao", "Fórmula Padrão", true, true},
            {"cb_FormulaPadraoOficinais", "Fórmula Padrão Oficinais", true, true},
            {"cb_GrupoAcabado", "Grupo Acabado", false, true},
            {"cb_Acabado", "Prod. Acabado", false, true},
            {"cb_CodigoBarra", "Código Barras", false, true},
            {"cb_Fornecedor", "Fornecedor", true, true},
            {"cb_Lote", "Lote", true, true},
            {"cb_LoteSemiAcabado", "Lote Semi-Acabado", false, false},
            {"cb_LoteEmbalagem", "Lote Embalagem", false, false},
            {"cb_LoteHomeopatia", "Lote Homeopatia", false, false},
            {"cb_DescricaoProduto", "Descricao Produto", false, true},
            {"cb_FormulaPadraoConjugada", "Fórmula Padrão Conjugada", true, true},
            {"cb_formafarmaceutica", "Forma Farmacêutica", true, true},
            {"cb_venda", "Venda", true, true},
            {"cb_Convenio", "Convenio", false, true},
            {"cb_atualizapreco", "Atualiza Preço", false, false},
            {"cb_descricaorotulo", "Descricao Rotulo", false, true},
            {"cb_estoqueminimo", "Estoque Mínimo", false, false},
            {"chkValidaDependencia", "Válida Dependencias", false, true},
            {"cb_incompatibilidade", "Incompatibilidade", false, false},
            {"cb_enderecoEntregaCliente", "Endereço Entrega Cliente", false, true},
            {"cb_AcertaSinonimo", "Acerta Sinonimos", true, true},
            {"cb_DefineLoteOrdem", "Definir Lote em Ordem", false, false},
            {"cb_LoteUso", "Lote em Uso", true, true},
            {"cb_CustoVendaProduto", "Custo/Venda Produto", false, true},
            // parameter check boxes
            {"cb_Quantidade", "Importa Quantidade", true, true},
            {"chkControlados", "Importar Controlados", true, true},
            {"cb_QuantidadeH", "Importa Quantidade", true, true},
            {"cb_QuantidadeS", "Importa Quantidade", true, true},
            {"cb_QuantidadeE", "Importa Quantidade", true, true},
        };
        // Each row is checked on a window that was never shown, so visibility is taken relative to
        // the page. No box may start checked, whatever its row says about the rest.
        for (const CheckRow& r : checks) {
            QCheckBox* b = box(w, r.name);
            QVERIFY2(b, r.name);
            QCOMPARE(b->text(), QString::fromUtf8(r.caption));
            QVERIFY2(!b->isChecked(), r.name);
            QVERIFY2(visibleOnItsPage(b) == r.visible, r.name);
            QVERIFY2(b->isEnabled() == r.enabled, r.name);
        }
        // Every option of the run has its box.
        for (const rd::RunRow& row : rd::runTable()) QVERIFY2(box(w, row.option), row.option);

        // The text is compared with the snapshot, not with the widget. For an empty date the
        // snapshot holds two spaces, a slash, two spaces, a slash and four spaces, ten characters,
        // whereas QLineEdit::text() leaves out the blanks of a mask.
        struct EditRow {
            const char* name;
            const char* text;  // as the migrations read it
            const char* mask;  // Qt input mask, "" for none
            bool visible;
            bool enabled;
        };
        const EditRow edits[] = {
            {"edt_MP1", "", "", true, true},
            {"edt_EB1", "", "", true, true},
            {"edt_RE1", "", "", true, true},
            {"medt_Dolar1", "1,00", "9,99", true, true},
            {"medt_Paralelo1", "1,00", "9,99", true, true},
            {"edt_MP", "", "", true, true},
            {"edt_EB", "", "", true, true},
            {"edt_RE", "", "", true, true},
            {"ed_Dolar", "1,00", "9,99", true, true},
            {"ed_Paralelo", "1,00", "9,99", true, true},
            {"ed_ender", "0", "", false, false},
            {"me_datavenda", "  /  /    ", "00/00/0000;_", false, false},
            {"ed_ocender", "1", "", false, false},
            {"ed_GrupoBaseExcipiente", "3", "", true, true},
            {"ed_GrupoSemiAcabado", "6", "", true, true},
            {"ed_GrupoMateriaPrima", "1", "", true, true},
            {"ed_FornecedorInterno", "1", "", true, true},
            {"ed_FilialAlternate", "0", "", true, true},
            {"ed_FilialSolenne", "0", "", true, true},
            {"ed_FornecedorInternoH", "1", "", true, true},
            {"ed_FilialAlternateH", "0", "", true, true},
            {"ed_FilialSolenneH", "0", "", true, true},
            {"ed_FornecedorInternoS", "1", "", true, true},
            {"ed_FilialAlternateS", "0", "", true, true},
            {"ed_FilialSolenneS", "0", "", true, true},
            {"ed_FornecedorInternoE", "1", "", true, true},
            {"ed_FilialAlternateE", "0", "", true, true},
            {"ed_FilialSolenneE", "0", "", true, true},
            {"ed_DataInicial", "  /  /    ", "00/00/9999;_", true, true},
            {"ed_DataFinal", "  /  /    ", "00/00/9999;_", true, true},
            {"ed_ClienteInicio", "0", "", true, true},
            {"ed_ClienteFim", "999999", "", true, true},
            {"Ed_CodigoGrupoDescricaoProduto", "0", "", true, true},
        };
        // Taken before anything is typed or looked up, so it holds the starting values. It is used
        // twice: against the table above, and against the engine's own defaults below.
        const rd::Options snapshot = w.snapshot();
        for (const EditRow& r : edits) {
            QLineEdit* e = edit(w, r.name);
            QVERIFY2(e, r.name);
            QCOMPARE(QString::fromStdString(snapshot.text(r.name)), QString::fromUtf8(r.text));
            QCOMPARE(e->inputMask(), QString::fromLatin1(r.mask));
            QVERIFY2(visibleOnItsPage(e) == r.visible, r.name);
            QVERIFY2(e->isEnabled() == r.enabled, r.name);
        }
        // The snapshot of an untouched window is the engine's defaults.
        const rd::Options defaults = rd::Options::defaults();
        // Ties the form to the engine: a default changed on one side alone fails here. The loop
        // goes over the engine's names, so an edit missing from the snapshot shows up when the
        // engine has a value for it.
        for (const std::string& name : defaults.names())
            QCOMPARE(QString::fromStdString(snapshot.text(name)), QString::fromStdString(defaults.text(name)));

        // Same two facts as for the boxes, for containers and labels whose text does not matter
        // here.
        struct PanelRow {
            const char* name;
            bool visible;
            bool enabled;
        };
        const PanelRow panels[] = {
            {"pnl1", true, true},           {"pa_Grupo", false, false},        {"pa_Grupos", true, true},
            {"pa_medico", false, false},    {"pnl_cliente", false, false},     {"pa_FormulaPadrao", true, true},
            {"pa_Lote", true, true},        {"pa_Venda", true, true},          {"lbl_Solenne1", true, true},
            {"lbl_Solenne", true, true},    {"cb_GruposOrigem", false, false},
        };
        for (const PanelRow& r : panels) {
            // Looked up as plain QWidget because the rows mix kinds: cb_GruposOrigem, for one, is
            // a QListWidget.
            QWidget* p = w.findChild<QWidget*>(QLatin1String(r.name));
            QVERIFY2(p, r.name);
            QVERIFY2(visibleOnItsPage(p) == r.visible, r.name);
            // isEnabled is also false when a parent is disabled, so a row with true says something
            // about the whole chain above the widget as well.
            QVERIFY2(p->isEnabled() == r.enabled, r.name);
        }
        auto* list = w.findChild<QListWidget*>(QStringLiteral("cb_GruposOrigem"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Linha 1"));

        // The three grids start empty and disabled, but with headers and widths already set. The
        // header items therefore have to be created with the grid and not along with the first
        // row.
        for (const char* name : {"db_FormaFarmaceuticaF", "db_FormaFarmaceuticaV", "DBGrid1"}) {
            auto* grid = w.findChild<QTableWidget*>(QLatin1String(name));
            QVERIFY2(grid, name);
            QVERIFY2(!grid->isEnabled(), name);
            QCOMPARE(grid->rowCount(), 0);
            QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Origem"));
            QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Solenne"));
            QCOMPARE(grid->columnWidth(0), 50);
            QCOMPARE(grid->columnWidth(1), 60);
        }

        // The order is what counts, since the other tests address pages by index. The ampersand
        // marks the letter used with Alt, so "C&liente" answers to Alt+L and leaves C to the
        // button that configures the .Ini.
        const char* const tabs[] = {"&Atualiza Preço",    "&Grupo",         "&Produto",       "&Médico",
                                    "C&liente",           "&Fórmula Padrão", "Lo&te",         "Lote &Homeopátia",
                                    "Lote &Semi-Acabado", "Lote &Embalagem", "Ven&da",        "End. Entrega",
                                    "Geral",              "Acabado",         "Descrição Produto"};
        QTabWidget* t = pages(w);
        QVERIFY(t);
        // The count is compared first, so the loop below cannot read past the end of tabs when the
        // window has more pages than expected.
        QCOMPARE(t->count(), int(std::size(tabs)));
        for (int i = 0; i < t->count(); ++i) QCOMPARE(t->tabText(i), QString::fromUtf8(tabs[i]));
        QCOMPARE(t->currentIndex(), 0);

        const std::pair<const char*, const char*> buttons[] = {{"btnIniciar", "&Iniciar Migração de Dados"},
                                                               {"btnVisualizaLog", "&Visualizar Log"},
                                                               {"btnConfigurarIni", "&Configurar .Ini"}};
        for (const auto& [name, caption] : buttons) {
            auto* b = w.findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(b, name);
            QCOMPARE(b->text(), QString::fromUtf8(caption));
            QVERIFY(b->font().bold());
            // Lower bounds, so the buttons may grow with their captions but not shrink below this
            // size.
            QVERIFY(b->width() >= 240 && b->height() >= 25);
        }
        for (const char* name :
             {"lblHostOrigem", "lblBancoOrigem", "lblPortaOrigem", "lblHostDestino", "lblBancoDestino", "lblPortaDestino"})
            QVERIFY2(w.findChild<QLabel*>(QLatin1String(name))->font().bold(), name);
    }

    void optionHandlersSelectTheirPages() {
        enterFreshDir("pages");
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");
        QTabWidget* t = pages(w);
        // The Produto and formula handlers also query the target; their pages
        // are checked with the lookups.
        const std::pair<const char*, int> rows[] = {
            {"cb_atualizapreco", 0},  {"cb_Grupo", 1},           {"cb_GrupoAcabado", -1},
            {"cb_Medico", 3},         {"cb_Cliente", 4},         {"cb_Lote", 6},
            {"cb_LoteHomeopatia", 7}, {"cb_LoteSemiAcabado", 8}, {"cb_LoteEmbalagem", 9},
            {"cb_venda", 10},         {"cb_enderecoEntregaCliente", 11},
            {"cb_formafarmaceutica", 12}, {"cb_Convenio", 12},   {"cb_Acabado", 13},
            {"cb_CodigoBarra", 13},   {"cb_DescricaoProduto", 14}, {"cb_CustoVendaProduto", 14},
            {"cb_Fornecedor", -1},    {"cb_AcertaSinonimo", -1}, {"cb_LoteUso", -1},
        };
        // A page of -1 means that the handler leaves the selection alone. cb_GrupoAcabado is such
        // a row because cb_Grupo, clicked twice in the row before it, is unchecked again by then.
        for (const auto& [name, page] : rows) {
            QCheckBox* b = box(w, name);
            b->setEnabled(true);  // some are disabled for the person, not for their handler
            // Page 5 is the starting point because no row expects it. A row that selects a page is
            // seen to move, and a row with -1 is seen to stay.
            t->setCurrentIndex(5);
            // click() goes the way of the person's mouse and does nothing on a disabled box, hence
            // the enabling above.
            b->click();
            QVERIFY2(b->isChecked(), name);
            QVERIFY2(t->currentIndex() == (page < 0 ? 5 : page), name);
            // Unchecking selects nothing.
            t->setCurrentIndex(5);
            // The second click also leaves the box clear for the rows that follow, which matters
            // for cb_Grupo, on which another handler depends.
            b->click();
            QVERIFY2(t->currentIndex() == 5, name);
        }

        // "Grupo Acabado" and "Importar Controlados" select the group page
        // only while "Grupo" is checked.
        for (const char* name : {"cb_GrupoAcabado", "chkControlados"}) {
            box(w, "cb_Grupo")->setChecked(true);
            // Set after cb_Grupo was changed, so that a page selected by that change is not taken
            // for the work of the click below.
            t->setCurrentIndex(0);
            box(w, name)->click();
            QVERIFY2(t->currentIndex() == 1, name);
            box(w, "cb_Grupo")->setChecked(false);
            t->setCurrentIndex(0);
            box(w, name)->click();
            QVERIFY2(t->currentIndex() == 0, name);
        }
    }

    void produtoAndFormulaOptionsFillTheGroupEditsFromTheTarget() {
        enterFreshDir("lookups");
        // The rows are out of order on purpose of the lookups: the smallest code is never the
        // first of its type. Type 0 holds 21, 9, 4 and 7, type 1 holds 30, 15 and 12. Two groups
        // have EXCIPIENTE in their name, 7 with type 0 and 30 with type 1, so a lookup by name
        // alone could pick the wrong one.
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase(
            "ALTER TABLE grupo ADD COLUMN setorfc varchar(5);"
            "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo, setorfc) VALUES"
            " (21, 'MATERIA PRIMA', 0, 'M'), (9, 'ESSENCIAS', 0, NULL), (4, 'OLEOS', 0, NULL),"
            " (22, 'EMBALAGENS', 3, 'E'), (30, 'EXCIPIENTE SEMI', 1, NULL), (15, 'SEMI B', 1, NULL),"
            " (12, 'SEMI A', 1, NULL), (7, 'BASE EXCIPIENTE', 0, NULL);");
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        // Start-up goes on after show() and needs the event loop, which QTRY_VERIFY keeps running
        // while it waits. Before startupDone() the connections cannot be relied on.
        QTRY_VERIFY(w.startupDone());
        QVERIFY(w.target().connected());
        QTabWidget* t = pages(w);

        // No group with sector "R": the edit keeps its text.
        edit(w, "edt_RE")->setText(QStringLiteral("99"));
        // Fills by sector: 'M' leads to group 21 and 'E' to group 22. No row has 'R', so the 99
        // typed above has to survive.
        box(w, "cb_Produto")->click();
        QCOMPARE(t->currentIndex(), 2);
        QCOMPARE(edit(w, "edt_MP")->text(), QStringLiteral("21"));
        QCOMPARE(edit(w, "edt_EB")->text(), QStringLiteral("22"));
        QCOMPARE(edit(w, "edt_RE")->text(), QStringLiteral("99"));

        // Each formula option fills the three edits alike: the lowest raw
        // material and semi-finished groups, the raw-material excipient group.
        for (const char* name : {"cb_FormulaPadrao", "cb_FormulaPadraoOficinais", "cb_FormulaPadraoConjugada"}) {
            // Clears all three options first, so the click below checks the box rather than
            // unchecking it. The previous pass left its own box checked.
            for (const char* other : {"cb_FormulaPadrao", "cb_FormulaPadraoOficinais", "cb_FormulaPadraoConjugada"})
                box(w, other)->setChecked(false);
            // Puts back values that differ from the expected ones, 1, 6 and 3 against 4, 12 and 7.
            // Otherwise the results of the previous pass would still stand in the edits and a
            // handler that does nothing would pass.
            edit(w, "ed_GrupoMateriaPrima")->setText(QStringLiteral("1"));
            edit(w, "ed_GrupoSemiAcabado")->setText(QStringLiteral("6"));
            edit(w, "ed_GrupoBaseExcipiente")->setText(QStringLiteral("3"));
            t->setCurrentIndex(0);
            box(w, name)->click();
            QVERIFY2(t->currentIndex() == 5, name);
            QCOMPARE(edit(w, "ed_GrupoMateriaPrima")->text(), QStringLiteral("4"));
            QCOMPARE(edit(w, "ed_GrupoSemiAcabado")->text(), QStringLiteral("12"));
            QCOMPARE(edit(w, "ed_GrupoBaseExcipiente")->text(), QStringLiteral("7"));
        }
        // Unchecking looks nothing up.
        edit(w, "ed_GrupoMateriaPrima")->setText(QStringLiteral("1"));
        // This box is still checked from the last pass of the loop, so the click unchecks it. A
        // lookup would turn the 1 into 4.
        box(w, "cb_FormulaPadraoConjugada")->click();
        QCOMPARE(edit(w, "ed_GrupoMateriaPrima")->text(), QStringLiteral("1"));
        // Covers the whole test, start-up included: neither the connections nor a lookup without a
        // result may bring up a box.
        QVERIFY(person.shown.empty());
    }

    void aFailingLookupIsShownAndTheBoxStaysChecked() {
        enterFreshDir("lookup-fails");
        // A target whose groups have no sector column yet and call their
        // description otherwise: of the formula lookups only the last fails,
        // the excipient group by description.
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase(
            "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (4, 'OLEOS', 0), (12, 'SEMI A', 1);"
            "ALTER TABLE grupo RENAME COLUMN descricaogrupo TO nomegrupo;");
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        ModalAnswerer person;
        // The renamed column does not disturb the start-up. It takes effect once an option runs a
        // lookup that names descricaogrupo.
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        QVERIFY(w.target().connected());

        // The edits are listed along with the message because a failure half way keeps what was
        // already filled.
        struct Row {
            const char* box;
            int page;
            const char* inMessage;
            std::pair<const char*, const char*> edits[3];  // what the lookups before the failure filled stays
        };
        // The first two lookups find groups 4 and 12. The third names the renamed column and
        // fails, so its edit keeps the starting value 3, and the message must carry the column's
        // name from the server's error.
        const Row rows[] = {
            {"cb_FormulaPadrao",
             5,
             "descricaogrupo",
             {{"ed_GrupoMateriaPrima", "4"}, {"ed_GrupoSemiAcabado", "12"}, {"ed_GrupoBaseExcipiente", "3"}}},
        };
        for (const Row& r : rows) {
            // Starts the count afresh, so that the single message expected below can come from
            // this click alone.
            person.shown.clear();
            box(w, r.box)->click();
            // Waits for the message instead of expecting it the moment click() returns.
            QTRY_COMPARE(person.texts("message").size(), size_t(1));
            QVERIFY2(person.texts("message")[0].contains(QLatin1String(r.inMessage)), r.box);
            QVERIFY2(box(w, r.box)->isChecked(), r.box);
            QVERIFY2(pages(w)->currentIndex() == r.page, r.box);
            for (const auto& [name, text] : r.edits) QCOMPARE(edit(w, name)->text(), QString::fromLatin1(text));
        }
        // The sector column comes with the groups' first run: until then the
        // product lookups have nothing to find and say nothing.
        person.shown.clear();
        box(w, "cb_Produto")->click();
        QVERIFY(box(w, "cb_Produto")->isChecked());
        QCOMPARE(pages(w)->currentIndex(), 2);
        QVERIFY(person.texts("message").empty());
    }

    void withoutConfigIniTheLabelsAreEmptyAndNothingConnects() {
        enterFreshDir("no-config");
        // Created before the window because the first of the two messages already comes from the
        // constructor.
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");
        // Reported when the window is created and again when it is shown.
        QCOMPARE(person.texts("message").size(), size_t(1));
        w.show();
        // startupDone() has to become true without a usable Config.Ini too. It says that the
        // start-up is over, not that it succeeded.
        QTRY_VERIFY(w.startupDone());
        const std::vector<QString> messages = person.texts("message");
        QCOMPARE(messages.size(), size_t(2));
        for (const QString& m : messages) QCOMPARE(m, QStringLiteral("Arquivo Config.Ini precisa ser configurado!\n"));
        for (const char* name :
             {"lblHostOrigem", "lblBancoOrigem", "lblPortaOrigem", "lblHostDestino", "lblBancoDestino", "lblPortaDestino"})
            QVERIFY2(w.findChild<QLabel*>(QLatin1String(name))->text().isEmpty(), name);
        // An incomplete configuration ends the start-up before any connection, so neither side may
        // be connected.
        QVERIFY(!w.target().connected());
        QVERIFY(!w.source().connected());
        // The log is created at once in the working directory.
        QVERIFY(QFileInfo::exists(QStringLiteral("InfoMigracao.log")));
    }

    void labelsShowTheSettingsAndTheLongSourcePathInTheTooltip() {
        enterFreshDir("labels");
        // The folder name alone has 120 characters, so the path cannot be read in a label 250
        // pixels wide. The tooltip is where the person sees it whole.
        const std::string longPath = dir_ + "/" + std::string(120, 'p') + "/BASE.FDB";
        rd::ConfigIni ini(dir_ + "/Config.Ini");
        ini.writeValue("Origem", "Host", "servidor-origem");
        ini.writeValue("Origem", "Banco", longPath);
        ini.writeValue("Destino", "Host", "servidor-destino");
        ini.writeValue("Destino", "Banco", "tarvos");
        ini.writeValue("Destino", "Porta", "5432");
        ModalAnswerer person;
        // The window is not shown in this test, so the labels must already be filled by the
        // constructor.
        frm_TelaImportacao w(ini.path());
        // No Porta was written under Origem, and still no message comes: a missing source port
        // does not make the configuration incomplete.
        QVERIFY(person.shown.empty());
        auto label = [&](const char* name) { return w.findChild<QLabel*>(QLatin1String(name)); };
        QCOMPARE(label("lblHostOrigem")->text(), QStringLiteral("servidor-origem"));
        QCOMPARE(label("lblPortaOrigem")->text(), QString());  // an empty source port is allowed
        QCOMPARE(label("lblBancoOrigem")->text(), QString::fromStdString(longPath));
        QCOMPARE(label("lblBancoOrigem")->toolTip(), QString::fromStdString(longPath));
        // The width must stay at 250 despite the long text, or the label would push against the
        // fixed size of the window.
        QCOMPARE(label("lblBancoOrigem")->width(), 250);
        QCOMPARE(label("lblHostDestino")->text(), QStringLiteral("servidor-destino"));
        QCOMPARE(label("lblBancoDestino")->text(), QStringLiteral("tarvos"));
        QCOMPARE(label("lblPortaDestino")->text(), QStringLiteral("5432"));
    }

    void aRunFromTheButtonLeavesTheWindowEnabledAndEveryOptionCleared() {
        enterFreshDir("run");
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        // Three source groups: with the four fixed groups after them the
        // formula group edits' defaults name groups of the right types.
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase(
            "INSERT INTO T_GRUPO (CD_GRUPO, DS_GRUPO) VALUES (1, 'MATERIA PRIMA');"
            "INSERT INTO T_GRUPO (CD_GRUPO, DS_GRUPO) VALUES (2, 'ESSENCIAS');"
            "INSERT INTO T_GRUPO (CD_GRUPO, DS_GRUPO) VALUES (3, 'OLEOS');");
        ModalAnswerer person;
        // Agrees to every question of the run, including the two at its end, which is what makes
        // both openers below get called.
        person.yesTo = [](const QString&) { return true; };  // the first clean-up; then open the log
        WatchedWindow w(rd::test::writeConfig(dir_, source, target));
        QStringList opened, reports;
        // The openers stand in for the programs of the desktop and just note the path. Returning
        // true from the second one tells the window that the report was opened.
        w.setLogOpener([&](const QString& path) { opened << path; });
        w.setReportOpener([&](const QString& path) {
            reports << path;
            return true;
        });
        w.show();
        QTRY_VERIFY(w.startupDone());
        QVERIFY(w.target().connected());
        QVERIFY(w.source().connected());

        // State of the two windows at the moment a box appears, to be paired with the text of that
        // box.
        struct Seen {
            bool windowEnabled;
            bool progressVisible;
        };
        std::vector<std::pair<QString, Seen>> seen;
        // Runs while the box is up. After the click has returned both windows are in their final
        // state and the order could no longer be told.
        person.onShown = [&](const ModalAnswerer::Shown& s) {
            seen.push_back({s.text, {w.isEnabled(), w.progresso()->isVisible()}});
        };

        // Chooses the options as a person could, by taking the boxes that can be seen and are
        // enabled. The run table also names hidden ones, which stay unchecked.
        for (const rd::RunRow& row : rd::runTable()) {
            QCheckBox* b = box(w, row.option);
            if (b->isVisibleTo(&w) && b->isEnabled()) b->setChecked(true);
        }
        // Guards the loop above: if it had selected nothing, the run would do nothing and the
        // later checks would have no meaning.
        QVERIFY(box(w, "cb_Grupo")->isChecked());
        QVERIFY(box(w, "cb_formafarmaceutica")->isChecked());
        // A value other than the starting 0, so that a window resetting its parameters along with
        // its options is noticed.
        edit(w, "ed_FilialAlternate")->setText(QStringLiteral("2"));

        // The whole run takes place inside this click, boxes included. When it returns the run is
        // over, so the checks below need no waiting.
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();

        QVERIFY(!w.running());
        QVERIFY(w.isEnabled());
        QVERIFY(!w.progresso()->isVisible());
        QVERIFY(!w.aviso());
        for (const rd::RunRow& row : rd::runTable()) QVERIFY2(!box(w, row.option)->isChecked(), row.option);
        QCOMPARE(edit(w, "ed_FilialAlternate")->text(), QStringLiteral("2"));  // parameters keep what was typed

        // The groups migrated with the window disabled under the progress
        // window; the closing message came once it was usable again.
        bool groupsSeen = false;
        // Looks at each progress change that carries the title of the group migration and requires
        // the same state of all of them.
        for (const auto& p : w.progressSeen)
            if (p.title == "Migrar Grupos") {
                groupsSeen = true;
                QVERIFY(!p.windowEnabled);
                QVERIFY(p.progressVisible);
                QVERIFY(p.progressEnabled);  // readable, not greyed out with the main window
            }
        // Without this the loop would also pass when no such change was ever recorded.
        QVERIFY(groupsSeen);
        auto concluded = std::find_if(seen.begin(), seen.end(),
                                      [](const auto& s) { return s.first == QStringLiteral("Processo concluído"); });
        // The iterator is used right below, so the search must have found the message first.
        QVERIFY(concluded != seen.end());
        QVERIFY(concluded->second.windowEnabled);
        QVERIFY(!concluded->second.progressVisible);
        // The log is offered, then the run's report.
        QVERIFY(person.shown.size() >= 2);
        // The questions are counted from the end because the number of boxes before them depends
        // on the options that ran. The log question is next to last, the report question last.
        const ModalAnswerer::Shown& logQuestion = person.shown[person.shown.size() - 2];
        QCOMPARE(logQuestion.kind, QStringLiteral("question"));
        QCOMPARE(logQuestion.title, QStringLiteral("Aviso"));
        QCOMPARE(logQuestion.text, QStringLiteral("Deseja visualizar o arquivo de log?"));
        QCOMPARE(person.shown.back().text, QStringLiteral("Deseja visualizar o relatório da migração?"));

        // Yes opened the log that the run wrote, in the working directory,
        // and the report of this run.
        const QString log = QDir(QString::fromStdString(dir_)).absoluteFilePath(QStringLiteral("InfoMigracao.log"));
        // The lists are compared whole, so the log was opened once and nothing else was. The path
        // is absolute, although the window writes the log by way of its working directory.
        QCOMPARE(opened, QStringList{log});
        QCOMPARE(reports, QStringList{QString::fromStdString(w.relatorio())});
        QVERIFY(QFileInfo(reports.front()).fileName().startsWith(QStringLiteral("RelatorioMigracao-")));
        // The report has to lie beside the log, because the log viewer looks for it there.
        QCOMPARE(QFileInfo(reports.front()).absolutePath(), QFileInfo(log).absolutePath());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Funcionalidade: Migrar Grupos"));

        // A connection of its own, so the check sees what the run has committed and not what the
        // window's connection holds open.
        rd::TargetConnection check;
        check.connect(target);
        // Follows one row from end to end: the source group with CD_GRUPO 3 and DS_GRUPO 'OLEOS'
        // arrives with '3' in setorfc and its name in descricaogrupo.
        QCOMPARE(check.query("select descricaogrupo from data.grupo where setorfc = '3'").first().at(0).asText(),
                 std::string("OLEOS"));
    }

    void visualizarLogRecreatesAMissingLogAndOpensIt() {
        enterFreshDir("log-button");
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");
        QStringList opened;
        w.setLogOpener([&](const QString& path) { opened << path; });
        // The removal succeeds because the constructor has already created the log, so this line
        // checks that too.
        QVERIFY(QFile::remove(QStringLiteral("InfoMigracao.log")));
        w.findChild<QPushButton*>(QStringLiteral("btnVisualizaLog"))->click();
        const QString log = QDir(QString::fromStdString(dir_)).absoluteFilePath(QStringLiteral("InfoMigracao.log"));
        QCOMPARE(opened, QStringList{log});
        // The button creates the missing file again, empty, before it is handed to the opener, so
        // the opener never receives the path of a file that does not exist.
        QCOMPARE(QFileInfo(log).size(), qint64(0));
    }

    void questionsAndInputAsTheEngineAsksThem() {
        enterFreshDir("dialogs");
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");
        person.shown.clear();  // the incomplete Config.Ini
        // Used up in order, one answer for each question: Sim for the first, Não for the second.
        person.answers = {true, false};
        QVERIFY(w.askYesNo("Funcionalidade 'Importar Grupo' já foi importada. Deseja refazer o processo?"));
        QVERIFY(!w.askYesNo("Deseja visualizar o arquivo de log?"));
        // The first entry is a typed answer, the empty one stands for a cancelled box.
        person.inputs = {QStringLiteral("4"), std::nullopt};
        // The engine ends its lines with a carriage return and a line feed. The checks at the end
        // expect the box to show the same text with plain line feeds.
        const std::string prompt = "Referência para o grupo de matéria prima não localizado!\r\n4 OLEOS\r\n";
        // The typed "4" is returned, not the proposed "1".
        QCOMPARE(w.input("Grupo", prompt, "1"), std::optional<std::string>("4"));
        // Cancelling gives no value at all. It must not fall back to the proposed "1", or the
        // caller could not tell a refusal from an accepted proposal.
        QCOMPARE(w.input("Grupo", prompt, "1"), std::optional<std::string>());
        QCOMPARE(person.shown.size(), size_t(4));
        // The boxes are recorded in the order they were shown: 0 and 1 are the questions, 2 and 3
        // the inputs. A question has the fixed title "Aviso", an input the title given by its
        // caller.
        for (int i : {0, 1}) {
            QCOMPARE(person.shown[i].kind, QStringLiteral("question"));
            QCOMPARE(person.shown[i].title, QStringLiteral("Aviso"));
        }
        for (int i : {2, 3}) {
            QCOMPARE(person.shown[i].kind, QStringLiteral("input"));
            QCOMPARE(person.shown[i].title, QStringLiteral("Grupo"));
            QCOMPARE(person.shown[i].text,
                     QStringLiteral("Referência para o grupo de matéria prima não localizado!\n4 OLEOS\n"));
        }
    }

    void theBannerIsOneAtATime() {
        enterFreshDir("banner");
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");
        w.MostrarAviso("Validando Importação...");
        // A QPointer turns null when its object is destroyed. It can therefore tell a banner that
        // was deleted from one that was merely hidden, which a plain pointer cannot.
        QPointer<rd::app::StatusBanner> first = w.aviso();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->text(), QStringLiteral("Validando Importação..."));
        QVERIFY(first->windowFlags() & Qt::FramelessWindowHint);
        // Minimum size only, so that a longer text may widen the banner.
        QVERIFY(first->width() >= 392 && first->height() >= 40);
        w.MostrarAviso("Removendo dados...");
        QVERIFY(!first);  // the earlier one is gone
        QCOMPARE(w.aviso()->text(), QStringLiteral("Removendo dados..."));
        w.FecharAviso();
        QVERIFY(!w.aviso());
        w.FecharAviso();  // nothing left to close
        QVERIFY(!w.aviso());

        // With the progress window up, the banner sits above it and hides none of its labels.
        w.MostrarProgresso();
        // The progress window must already be up here, as the banner takes its place from it when
        // it is shown.
        w.MostrarAviso("Carregando dados...");
        QVERIFY(w.aviso());
        QVERIFY(!w.aviso()->frameGeometry().intersects(w.progresso()->frameGeometry()));
        // Screen coordinates grow downwards, so "above" means that the banner's bottom edge has
        // the smaller value. frameGeometry counts the window frames too, so not even a title bar
        // may be covered.
        QVERIFY(w.aviso()->frameGeometry().bottom() < w.progresso()->frameGeometry().top());
        w.FecharAviso();
        w.EsconderProgresso();
    }

    // Every box of a run: its caption, Portuguese buttons, and the clean-up
    // question with Não as the button Enter presses.
    void theBoxesOfARunSpeakPortugueseAndTheCleanUpPresetsNao() {
        enterFreshDir("boxes");
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        ModalAnswerer person;
        // Says Sim to all but the two closing questions, so the clean-up goes ahead while neither
        // the log nor the report is opened.
        person.yesTo = [](const QString& text) { return !text.startsWith(QStringLiteral("Deseja visualizar")); };
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        box(w, "cb_venda")->setChecked(true);  // its empty date range ends it with a message: one box more
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        QVERIFY(!w.running());

        QCOMPARE(w.progresso()->windowTitle(), QStringLiteral("Progresso Migração"));
        // At least the clean-up question, the message about the empty date range and the two
        // closing questions. It also keeps front() below from being called on an empty list.
        QVERIFY(person.shown.size() >= 4);
        // Being the first box recorded, the clean-up question also shows that the start-up before
        // it was silent.
        const ModalAnswerer::Shown& cleanUp = person.shown.front();
        QVERIFY2(cleanUp.text.startsWith(QStringLiteral("É necessário limpar")), qPrintable(cleanUp.text));
        QCOMPARE(cleanUp.defaultButton, QStringLiteral("Não"));
        // A question must offer exactly Não and Sim, and anything else just OK. An untranslated
        // button, such as Yes, fails the comparison.
        for (const ModalAnswerer::Shown& s : person.shown) {
            QCOMPARE(s.title, QStringLiteral("Aviso"));
            if (s.kind == QStringLiteral("question"))
                QCOMPARE(s.buttons, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
            else
                QCOMPARE(s.buttons, QStringList{QStringLiteral("OK")});
        }
        QVERIFY(person.shown.size() >= 2);
        QCOMPARE(person.shown[person.shown.size() - 2].text, QStringLiteral("Deseja visualizar o arquivo de log?"));
        // The two closing questions differ in their preset button: Enter opens the log but
        // declines the report.
        QCOMPARE(person.shown[person.shown.size() - 2].defaultButton, QStringLiteral("Sim"));
        QCOMPARE(person.shown.back().text, QStringLiteral("Deseja visualizar o relatório da migração?"));
        QCOMPARE(person.shown.back().defaultButton, QStringLiteral("Não"));
    }

    // The person sees the options cleared when the log question comes.
    void theOptionsAreClearedOnScreenBeforeTheLogQuestion() {
        enterFreshDir("order");
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        // Three states are needed: an empty value means that the question never came, which must
        // not pass for "no option was checked".
        std::optional<bool> checkedAtQuestion;
        // Reads the boxes while the question is open. After the click has returned they are clear
        // in any case and would prove nothing about the order.
        person.yesTo = [&](const QString& text) {
            if (!text.startsWith(QStringLiteral("Deseja visualizar"))) return true;
            checkedAtQuestion = box(w, "cb_LoteUso")->isChecked() || box(w, "cb_Grupo")->isChecked();
            return false;
        };
        box(w, "cb_LoteUso")->setChecked(true);
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        QVERIFY(checkedAtQuestion.has_value());
        QVERIFY(!*checkedAtQuestion);
    }

    // No program opens the file: the window shows it itself.
    void theLogIsShownInTheWindowsOwnViewerWhenNoProgramOpensIt() {
        enterFreshDir("viewer");
        ModalAnswerer person;
        frm_TelaImportacao w(dir_ + "/Config.Ini");
        QStringList tried;
        // Returning false reports that no program took the file, and this is what sends the window
        // to its own viewer.
        w.setLogOpener([&](const QString& path) {
            tried << path;
            return false;
        });
        {
            // The block closes the file, and so flushes it, before the button is pressed. Truncate
            // replaces what the window wrote into the log when it was created.
            QFile file(QStringLiteral("InfoMigracao.log"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The bytes c7 and e3 are Ç and ã in Latin-1 and do not form valid UTF-8. The viewer
            // must decode them as the single-byte text they are to arrive at "Ção", and turn each
            // line end into a plain line feed.
            file.write("Funcionalidade: Migrar Fornecedor\r\nFornecedores Encontrados: 2 | Gravados: 2\r\n"
                       "Inicio: 21/12/2024 Hora: 14:05:09 \xc7\xe3o\r\n");
        }
        // The viewer is created on demand, so there is none before the first time it is needed.
        QVERIFY(!w.logViewer());
        w.findChild<QPushButton*>(QStringLiteral("btnVisualizaLog"))->click();
        QCOMPARE(tried.size(), 1);
        QVERIFY(w.logViewer() && w.logViewer()->isVisible());
        QCOMPARE(w.logViewer()->text(),
                 QStringLiteral("Funcionalidade: Migrar Fornecedor\nFornecedores Encontrados: 2 | Gravados: 2\n"
                                "Inicio: 21/12/2024 Hora: 14:05:09 Ção\n"));
        QVERIFY(w.logViewer()->findChild<QPlainTextEdit*>()->isReadOnly());
    }

    // The viewer's button opens the newest run report beside the log, and
    // stays disabled while there is none.
    void theLogViewersButtonOpensTheNewestReport() {
        enterFreshDir("viewer-report");
        // The viewer is tested without the main window, and so its folder comes from the path
        // given to load().
        rd::app::LogViewer viewer;
        QStringList opened;
        viewer.setOpener([&](const QString& path) { opened << path; });
        // Creates an empty log: the unnamed QFile closes the file when it is destroyed at the end
        // of the statement.
        QFile(QStringLiteral("InfoMigracao.log")).open(QIODevice::WriteOnly);
        auto* button = viewer.findChild<QPushButton*>(QStringLiteral("btnAbrirRelatorio"));
        QVERIFY(button);
        viewer.load(QDir::current().absoluteFilePath(QStringLiteral("InfoMigracao.log")));
        QVERIFY(!button->isEnabled());

        // The second report is the newer one although its time of day, 09:00:00, is before
        // 14:05:09: the date comes first in the name. It is also the one created last.
        for (const char* name : {"RelatorioMigracao-20241221-140509.html", "RelatorioMigracao-20241222-090000.html"}) {
            QFile f(QString::fromLatin1(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html></html>");
        }
        // Loaded again so that the viewer looks for reports anew. The first load found none and
        // left the button disabled.
        viewer.load(QDir::current().absoluteFilePath(QStringLiteral("InfoMigracao.log")));
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(opened, QStringList{QDir::current().absoluteFilePath(
                             QStringLiteral("RelatorioMigracao-20241222-090000.html"))});
    }

    // The target down: the start-up and a press of the button each give one
    // message that names the side, its host, port and database and says
    // what to check, with the driver's own text beneath, flush.
    void aTargetOutOfReachIsOneMessageNamingIt() {
        enterFreshDir("target-down");
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase();
        rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        // Changed after the database was created, so the host and database names are real and the
        // port alone makes the connection fail.
        target.port = 1;
        ModalAnswerer person;
        frm_TelaImportacao w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        // The middle part common to both messages. The host and database come from the settings in
        // use, so the test does not depend on where the servers run.
        const QString where = QStringLiteral("Servidor: %1   Porta: 1   Banco: %2")
                                  .arg(QString::fromStdString(target.host), QString::fromStdString(target.database));
        QCOMPARE(person.shown.size(), size_t(1));
        const QString atStart = person.shown[0].text;
        // The message at start-up opens with one line more than the message from the button, which
        // begins directly with the side that could not be reached.
        QVERIFY2(atStart.startsWith(QStringLiteral("Conexão com Banco de Dados para Importação não realizada !\n"
                                                   "Não foi possível conectar ao banco de destino (PostgreSQL).\n") + where),
                 qPrintable(atStart));

        person.shown.clear();
        box(w, "cb_Grupo")->setChecked(true);
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        QVERIFY(!w.running());
        QCOMPARE(person.shown.size(), size_t(1));
        const QString text = person.shown[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Não foi possível conectar ao banco de destino (PostgreSQL).\n") + where),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("seção [Destino] do Config.Ini")), qPrintable(text));
        // The driver's text has to follow its heading from the first column. libpq writes its
        // hints on a line that begins with a tab, so the check below makes sure that the tab was
        // taken out.
        QVERIFY2(text.contains(QStringLiteral("\n\nMensagem do servidor:\nconnection to server at")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1Char('\t')), qPrintable(text));
        QVERIFY(w.isEnabled());
        // A completed run clears the options, but here the person's choice is kept and the button
        // can be pressed again once the server is back.
        QVERIFY(box(w, "cb_Grupo")->isChecked());  // nothing ran
    }

    // Closing the window during a run asks first, and Sim stops it; a SIGTERM
    // (a logout) stops it without asking. Either way the area stops at the
    // next row, the log block is closed and then the window.
    void closingOrSigtermDuringARunStopsTheRunCleanly_data() {
        // Each row runs the test below once, with its own folder, databases and window.
        QTest::addColumn<bool>("bySignal");
        QTest::newRow("closed") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void closingOrSigtermDuringARunStopsTheRunCleanly() {
        QFETCH(bool, bySignal);
        enterFreshDir(bySignal ? "sigterm" : "close");
        const rd::ConnectionSettings target = rd::test::freshTargetDatabase();
        // SET TERM makes ^ the terminator, so the semicolons inside the block do not end it early.
        // The loop creates clients 1 to 4000, enough rows for the run to be caught in the middle.
        const rd::ConnectionSettings source = rd::test::freshSourceDatabase(
            "SET TERM ^ ;"
            "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN"
            "  WHILE (i <= 4000) DO BEGIN"
            "    INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (:i, 'CLIENTE ' || :i);"
            "    i = i + 1;"
            "  END "
            "END^"
            "SET TERM ; ^");
        ModalAnswerer person;
        person.yesTo = [](const QString&) { return true; };
        WatchedWindow w(rd::test::writeConfig(dir_, source, target));
        w.show();
        QTRY_VERIFY(w.startupDone());
        box(w, "cb_Cliente")->setChecked(true);
        bool asked = false;
        // The click on btnIniciar does not return until the run is over, so the stop has to come
        // from a timer that fires while the run serves the event loop.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The timer keeps firing while the closing question is open. With asked set before
            // close() is called, a later tick cannot close the window a second time.
            if (asked || !w.running()) return;
            const auto& p = w.progresso()->findChild<QLabel*>(QStringLiteral("lblRegistroAtual"))->text();
            // Waits for the client area and a row beyond 100, so there is something written to
            // find afterwards. A label that does not hold a number counts as 0 and just means
            // waiting for the next tick.
            if (w.progresso()->findChild<QLabel*>(QStringLiteral("lblFuncionalidade"))->text() ==
                    QStringLiteral("Importar Clientes") &&
                p.toInt() > 100) {
                asked = true;
                if (bySignal)
                    w.terminate(SIGTERM);  // as the signal watcher hands it to the window
                else
                    w.close();
            }
        });
        closer.start();
        w.findChild<QPushButton*>(QStringLiteral("btnIniciar"))->click();
        // If the run had ended before row 101 was seen, nothing would have been stopped and the
        // checks below would not apply.
        QVERIFY(asked);
        QTRY_VERIFY(!w.isVisible());
        // The preset button is part of the condition: a question that offered Sim to the Enter key
        // would not count.
        const bool question = std::any_of(person.shown.begin(), person.shown.end(), [](const ModalAnswerer::Shown& s) {
            return s.text == QStringLiteral("Deseja interromper a migração?") && s.defaultButton == QStringLiteral("Não");
        });
        // The question must appear when the window is closed and must be absent on the signal, so
        // both rows are covered by one comparison.
        QCOMPARE(question, !bySignal);
        QVERIFY(!person.anyTextStartsWith(QStringLiteral("Processo concluído")));
        QVERIFY(!w.source().connected());
        QFile file(QStringLiteral("InfoMigracao.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        // The log is written in Latin-1, hence the single byte e1 for á. The line about the
        // interruption must follow the title of the area directly, without a line of results
        // between them.
        QVERIFY2(log.contains("Funcionalidade: Migrar Clientes\r\nInterrompido pelo usu\xe1rio\r\n"), log.constData());
        // The end line shows that the block was completed and not cut off by the stop.
        QVERIFY(log.contains("Fim:    "));
        rd::TargetConnection check;
        check.connect(target);
        const long long written = check.query("select count(*) from data.cliente").first().at(0).asInt();
        // More than 100 because the counter had passed that row when the stop was asked, and fewer
        // than 4000 because the run did not go on to the last client.
        QVERIFY(written > 100 && written < 4000);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
