/*
 * Holds the check boxes of the options panel in one table and builds the widgets from it. Each
 * entry gives the object name, the caption, a place and two flags; addOptionBoxes turns these into
 * a QCheckBox in the grid. The object names are the link by which other code can find a box, so
 * the table is the one place to change a box.
 */
#include "OptionBoxes.h"

#include <QCheckBox>
#include <QGridLayout>

namespace rd::app {

// Columns count from 1 here, while the grid counts from 0. Two entries share column 3, row 6; this
// works because the first of them is hidden and a grid layout leaves hidden widgets out. Every
// disabled box is hidden too, but some hidden ones are enabled.
const std::vector<OptionBox>& optionBoxes() {
    // Hidden boxes stay unchecked: the person cannot reach them.
    static const std::vector<OptionBox> boxes = {
        {"cb_Grupo", "Grupo", 1, 1, true, true},
        {"cb_Produto", "Produto", 1, 2, true, true},
        {"cb_Medico", "Médico", 1, 3, true, true},
        {"cb_Cliente", "Cliente/Paciente", 1, 4, true, true},
        {"cb_FormulaPadrao", "Fórmula Padrão", 1, 5, true, true},
        {"cb_FormulaPadraoOficinais", "Fórmula Padrão Oficinais", 1, 6, true, true},
        {"cb_GrupoAcabado", "Grupo Acabado", 2, 1, false, true},
        {"cb_Acabado", "Prod. Acabado", 2, 2, false, true},
        {"cb_CodigoBarra", "Código Barras", 2, 3, false, true},
        {"cb_Fornecedor", "Fornecedor", 3, 1, true, true},
        {"cb_Lote", "Lote", 3, 2, true, true},
        {"cb_LoteSemiAcabado", "Lote Semi-Acabado", 3, 3, false, false},
        {"cb_LoteEmbalagem", "Lote Embalagem", 3, 4, false, false},
        {"cb_LoteHomeopatia", "Lote Homeopatia", 3, 5, false, false},
        {"cb_DescricaoProduto", "Descricao Produto", 3, 6, false, true},
        {"cb_FormulaPadraoConjugada", "Fórmula Padrão Conjugada", 3, 6, true, true},
        {"cb_formafarmaceutica", "Forma Farmacêutica", 4, 1, true, true},
        {"cb_venda", "Venda", 4, 2, true, true},
        {"cb_Convenio", "Convenio", 4, 3, false, true},
        {"cb_atualizapreco", "Atualiza Preço", 4, 4, false, false},
        {"cb_descricaorotulo", "Descricao Rotulo", 4, 5, false, true},
        {"cb_estoqueminimo", "Estoque Mínimo", 4, 6, false, false},
        {"chkValidaDependencia", "Válida Dependencias", 5, 0, false, true},
        {"cb_incompatibilidade", "Incompatibilidade", 5, 1, false, false},
        {"cb_enderecoEntregaCliente", "Endereço Entrega Cliente", 5, 2, false, true},
        {"cb_AcertaSinonimo", "Acerta Sinonimos", 5, 3, true, true},
        {"cb_DefineLoteOrdem", "Definir Lote em Ordem", 5, 4, false, false},
        {"cb_LoteUso", "Lote em Uso", 5, 5, true, true},
        {"cb_CustoVendaProduto", "Custo/Venda Produto", 5, 6, false, true},
    };
    return boxes;
}

void addOptionBoxes(QWidget* panel, QGridLayout* grid) {
    for (const OptionBox& b : optionBoxes()) {
        auto* box = new QCheckBox(QString::fromUtf8(b.caption), panel);
        box->setObjectName(QString::fromLatin1(b.name));
        // An explicit hide() lasts when the panel itself is shown later.
        if (!b.visible) box->hide();
        box->setEnabled(b.enabled);
        if (b.row == 0) {  // the validation switch, not a migration option
            QFont f(QStringLiteral("Arial"));
            f.setPointSize(panel->font().pointSize());
            f.setBold(true);
            box->setFont(f);
            box->setStyleSheet(QStringLiteral("color: red"));
        }
        // The first column's captions run on over the second, whose boxes
        // are all hidden.
        grid->addWidget(box, b.row, b.column - 1, 1, b.column == 1 ? 2 : 1);
    }
    // Columns at about 20, 84, 200, 380 and 560 pixels.
    const int widths[] = {64, 116, 180, 180, 150};
    // Each width is the distance to the next column: 20 + 64 = 84, 84 + 116 = 200, 200 + 180 =
    // 380. The minimum also keeps the second column's place, which would shrink with all its boxes
    // hidden.
    for (int c = 0; c < 5; ++c) grid->setColumnMinimumWidth(c, widths[c]);
    for (int r = 1; r <= 6; ++r) grid->setRowMinimumHeight(r, 20);
}

}  // namespace rd::app
