/*
 * Builds the tab widget whose pages hold the parameters of each migration option. A PanelBuilder
 * makes one page, adds it as the next tab and then stacks captions, edits and check boxes
 * downwards, one grid row per call. The order in which builders are constructed is therefore the
 * tab index. The builders are short-lived; the widgets belong to their Qt parents and are reached
 * afterwards by object name, so names must stay distinct between pages.
 */
#include "ParameterPages.h"

#include "MaskedEdit.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

namespace rd::app {

namespace {

// Input masks of the original edits, in Qt's notation: "9" a required digit,
// "0" an optional one, after ';' the character shown for a blank.
const char* const kMaskCotacao = "9,99; ";          // one digit and two decimals
const char* const kMaskDataVenda = "00/00/0000;_";  // every digit optional
const char* const kMaskPeriodo = "00/00/9999;_";    // the year required

// A page's panel, with its controls in a grid of caption and edit columns,
// kept at the top left of the page.
class PanelBuilder {
public:
    // Adding the tab here gives the page its owner and its index before it has any control.
    // Without a panelName the panel gets no object name.
    PanelBuilder(QTabWidget* pages, const char* caption, const char* panelName = nullptr) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(6, 6, 6, 6);
        panel_ = new QFrame(page);
        if (panelName) panel_->setObjectName(QString::fromLatin1(panelName));
        grid_ = new QGridLayout(panel_);
        grid_->setContentsMargins(12, 10, 12, 10);
        grid_->setHorizontalSpacing(8);
        grid_->setVerticalSpacing(6);
        // The alignment keeps the panel at its own size instead of letting it fill the page.
        pageLayout->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);
        pageLayout->addStretch();
        pages->addTab(page, QString::fromUtf8(caption));
    }

    QFrame* panel() const { return panel_; }

    // Takes a whole row across the three columns of label, edit and note.
    QLabel* caption(const char* text, const char* name = nullptr, bool red = false) {
        auto* l = new QLabel(QString::fromUtf8(text), panel_);
        if (name) l->setObjectName(QString::fromLatin1(name));
        if (red) l->setStyleSheet(QStringLiteral("color: red"));
        grid_->addWidget(l, row_++, 0, 1, 3);
        return l;
    }

    // Label, edit and note share one row, so row_ moves on only once, at the end. A mask also
    // makes the edit wider, 80 pixels instead of 60.
    QLineEdit* edit(const char* label, const char* name, const char* text = "", const char* mask = nullptr,
                    const char* note = nullptr) {
        grid_->addWidget(new QLabel(QString::fromUtf8(label), panel_), row_, 0);
        auto* e = new QLineEdit(panel_);
        e->setObjectName(QString::fromLatin1(name));
        e->setFixedWidth(mask ? 80 : 60);
        // The mask has to be in place before the text: setMaskedText reads it to choose the blank
        // character, and Qt fits the text to it.
        if (mask) e->setInputMask(QString::fromLatin1(mask));
        setMaskedText(e, text);
        grid_->addWidget(e, row_, 1, Qt::AlignLeft);
        if (note) grid_->addWidget(new QLabel(QString::fromUtf8(note), panel_), row_, 2);
        ++row_;
        return e;
    }

    QCheckBox* check(const char* caption, const char* name) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), panel_);
        c->setObjectName(QString::fromLatin1(name));
        grid_->addWidget(c, row_++, 0, 1, 3);
        return c;
    }

    // The correlation of pharmaceutical forms: shown, never filled.
    void formGrid(const char* name) {
        // The caption takes a row of its own, so the table lands in the row below and the whole
        // uses two.
        caption("Forma Farmacêutica");
        auto* grid = new QTableWidget(0, 2, panel_);
        grid->setObjectName(QString::fromLatin1(name));
        grid->setHorizontalHeaderLabels({QStringLiteral("Origem"), QStringLiteral("Solenne")});
        grid->setColumnWidth(0, 50);
        grid->setColumnWidth(1, 60);
        grid->verticalHeader()->setDefaultSectionSize(18);
        grid->setFixedSize(160, 150);
        grid->setEnabled(false);
        grid_->addWidget(grid, row_++, 0, 1, 3, Qt::AlignLeft);
    }

    // Only the panel goes; the tab stays, with an empty page, so the later indexes do not move.
    // The controls still exist with their preset texts and can be found by name.
    void hideAndDisable() {
        panel_->setEnabled(false);
        panel_->hide();
    }

private:
    QFrame* panel_;
    QGridLayout* grid_;
    int row_ = 0;
};

// The four lot pages have the same controls, and the suffix keeps their names apart: "H" gives
// cb_QuantidadeH and ed_FilialOrigem's edit is named ed_FilialAlternateH, while "" leaves the
// plain names.
void lotPage(QTabWidget* pages, const char* caption, const char* panelName, const char* suffix,
             bool controlled) {
    PanelBuilder p(pages, caption, panelName);
    const std::string s = suffix;
    // The joined name is a temporary that lives to the end of the statement; check() and edit()
    // copy it into a QString before that.
    p.check("Importa Quantidade", ("cb_Quantidade" + s).c_str());
    p.edit("Fornecedor Interno:", ("ed_FornecedorInterno" + s).c_str(), "1");
    p.edit("Filial Origem:", ("ed_FilialAlternate" + s).c_str(), "0");
    p.edit("Filial Solenne:", ("ed_FilialSolenne" + s).c_str(), "0");
    // The name has no suffix, so only one page may ask for this box; the plain lot page does.
    if (controlled) p.check("Importar Controlados", "chkControlados");
}

}  // namespace

QTabWidget* buildParameterPages(QWidget* parent) {
    auto* pages = new QTabWidget(parent);
    pages->setObjectName(QStringLiteral("pgcFramePrincipal"));

    {  // 0
        // Asks for the same groups and rates as page 2. The names here end in "1" to keep the two
        // sets apart.
        PanelBuilder p(pages, "&Atualiza Preço");
        p.caption("Solenne:", "lbl_Solenne1", true);
        p.edit("Grupo Matéria-Prima :", "edt_MP1");
        p.edit("Grupo Embalagem :", "edt_EB1");
        p.edit("Grupo Revenda :", "edt_RE1");
        p.edit("Cotação Dolar:", "medt_Dolar1", "1,00", kMaskCotacao);
        p.edit("Cotação Paralelo:", "medt_Paralelo1", "1,00", kMaskCotacao);
    }
    {  // 1
        PanelBuilder p(pages, "&Grupo", "pa_Grupo");
        p.caption("Grupos origem");
        auto* list = new QListWidget(p.panel());
        list->setObjectName(QStringLiteral("cb_GruposOrigem"));
        auto* item = new QListWidgetItem(QStringLiteral("Linha 1"), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        list->setFixedSize(200, 120);
        // Row 1 is the one below the caption. The list goes in past the builder, whose row_ also
        // stands at 1, so a later p.edit() or p.check() on this page would land in the same cell.
        static_cast<QGridLayout*>(p.panel()->layout())->addWidget(list, 1, 0, 1, 3);
        p.hideAndDisable();
    }
    {  // 2
        PanelBuilder p(pages, "&Produto", "pa_Grupos");
        p.caption("Solenne:", "lbl_Solenne", true);
        p.edit("Grupo Matéria-Prima :", "edt_MP");
        p.edit("Grupo Embalagem :", "edt_EB");
        p.edit("Grupo Revenda :", "edt_RE");
        p.edit("Cotação Dolar:", "ed_Dolar", "1,00", kMaskCotacao);
        p.edit("Cotação Paralelo:", "ed_Paralelo", "1,00", kMaskCotacao);
    }
    {  // 3
        PanelBuilder p(pages, "&Médico", "pa_medico");
        p.caption("Solenne:", nullptr, true);
        p.edit("Ocender", "ed_ender", "0", nullptr, "0 = Todos");
        p.hideAndDisable();
    }
    {  // 4
        PanelBuilder p(pages, "C&liente", "pnl_cliente");
        p.caption("Solenne:", nullptr, true);
        // With no text the mask alone shows, "__/__/____", and maskedText reads it as blanks
        // between the slashes.
        p.edit("Data Venda >=", "me_datavenda", "", kMaskDataVenda);
        p.edit("Ocender", "ed_ocender", "1");
        p.hideAndDisable();
    }
    {  // 5
        PanelBuilder p(pages, "&Fórmula Padrão", "pa_FormulaPadrao");
        p.edit("Grupo Base/Excipiente", "ed_GrupoBaseExcipiente", "3");
        p.edit("Grupo Semi-Acabado", "ed_GrupoSemiAcabado", "6");
        p.edit("Grupo Matéria-Prima", "ed_GrupoMateriaPrima", "1");
        p.formGrid("db_FormaFarmaceuticaF");
    }
    lotPage(pages, "Lo&te", "pa_Lote", "", true);                   // 6
    lotPage(pages, "Lote &Homeopátia", nullptr, "H", false);         // 7
    lotPage(pages, "Lote &Semi-Acabado", nullptr, "S", false);       // 8
    lotPage(pages, "Lote &Embalagem", nullptr, "E", false);          // 9
    {  // 10
        PanelBuilder p(pages, "Ven&da", "pa_Venda");
        p.edit("Data Inicial:", "ed_DataInicial", "", kMaskPeriodo);
        p.edit("Data Final:", "ed_DataFinal", "", kMaskPeriodo);
        p.formGrid("db_FormaFarmaceuticaV");
    }
    {  // 11: the client code range of the delivery addresses
        PanelBuilder p(pages, "End. Entrega");
        p.edit("", "ed_ClienteInicio", "0", nullptr, "a");
        // The end of the range stands in the first row, in a fourth column that the builder does
        // not use. After the note "a" the row reads "0 a 999999".
        auto* fim = new QLineEdit(QStringLiteral("999999"), p.panel());
        fim->setObjectName(QStringLiteral("ed_ClienteFim"));
        fim->setFixedWidth(60);
        static_cast<QGridLayout*>(p.panel()->layout())->addWidget(fim, 0, 3);
    }
    // These pages have no controls, but they hold their places: without them the next page would
    // not be at index 14. The builder is gone at once, while the page lives on in the tab widget.
    PanelBuilder(pages, "Geral");    // 12
    PanelBuilder(pages, "Acabado");  // 13
    {  // 14
        PanelBuilder p(pages, "Descrição Produto");
        p.edit("Grupo (zero para todos)", "Ed_CodigoGrupoDescricaoProduto", "0");
        p.formGrid("DBGrid1");
    }

    pages->setCurrentIndex(0);
    return pages;
}

}  // namespace rd::app
