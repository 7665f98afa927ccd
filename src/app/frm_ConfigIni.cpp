/*
 * Edits the host, database and port of both servers in the configuration file. Each opening reads
 * the file into six edits through carregar(); the button collects them into a ConfigSettings and
 * has ConfigIni write them. Only a successful write accepts the dialog, and the caller then reads
 * the file again for its own copy. The dialog object is reused between openings, so the edits are
 * refilled in showEvent() rather than in the constructor.
 */
#include "frm_ConfigIni.h"

#include "Dialogs.h"
#include "data/ConfigIni.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace rd::app {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The object name lets the edit be found with findChild(); the fixed width keeps the layout from
// stretching it.
QLineEdit* edit(const char* name, int width, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(width);
    return e;
}

}  // namespace

frm_ConfigIni::frm_ConfigIni(std::string configPath, QWidget* parent)
    : QDialog(parent), configPath_(std::move(configPath)) {
    setObjectName(QStringLiteral("frm_ConfigIni"));
    setWindowTitle(QStringLiteral("Configurar .Ini"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* pnl1 = new QFrame(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFrameShape(QFrame::Box);
    pnl1->setLineWidth(1);

    edtOrigemHost_ = edit("edtOrigemHost", 100, pnl1);
    // A Firebird database is a path; it is read whole here.
    edtOrigemBanco_ = edit("edtOrigemBanco", 240, pnl1);
    edtOrigemPorta_ = edit("edtOrigemPorta", 50, pnl1);
    edtDestinoHost_ = edit("edtDestinoHost", 100, pnl1);
    edtDestinoBanco_ = edit("edtDestinoBanco", 100, pnl1);
    edtDestinoPorta_ = edit("edtDestinoPorta", 50, pnl1);

    auto* btn1 = new QPushButton(QStringLiteral("Gerar"), pnl1);
    btn1->setObjectName(QStringLiteral("btn1"));
    QFont bold = btn1->font();
    bold.setBold(true);
    btn1->setFont(bold);
    btn1->setFixedWidth(75);
    // A QDialog makes its push buttons auto-default, so Enter in an edit would otherwise press
    // this one and write the file.
    btn1->setAutoDefault(false);
    connect(btn1, &QPushButton::clicked, this, &frm_ConfigIni::btn1Click);

    auto* grid = new QGridLayout(pnl1);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->setVerticalSpacing(8);
    // The label uses `row` and its edit `row++`, so the two share a line and the counter then
    // moves on. A new pair can be put in between without renumbering the rest.
    int row = 0;
    grid->addWidget(heading(QStringLiteral("Dados Origem"), pnl1), row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Host: "), pnl1), row, 0);
    grid->addWidget(edtOrigemHost_, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Banco:"), pnl1), row, 0);
    grid->addWidget(edtOrigemBanco_, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Porta:"), pnl1), row, 0);
    grid->addWidget(edtOrigemPorta_, row++, 1, Qt::AlignLeft);
    grid->setRowMinimumHeight(row++, 8);
    grid->addWidget(heading(QStringLiteral("Dados Destino"), pnl1), row++, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Host:"), pnl1), row, 0);
    grid->addWidget(edtDestinoHost_, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Banco:"), pnl1), row, 0);
    grid->addWidget(edtDestinoBanco_, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Porta:"), pnl1), row, 0);
    grid->addWidget(edtDestinoPorta_, row++, 1, Qt::AlignLeft);
    // The empty row takes up the spare height and pushes the button to the bottom.
    grid->setRowStretch(row++, 1);
    grid->addWidget(btn1, row, 0, 1, 3, Qt::AlignRight);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(pnl1);

    // The designed size is a minimum: larger fonts raise the layout's hint and the dialog grows
    // with it instead of cutting texts off.
    setFixedSize(QSize(353, 304).expandedTo(layout->sizeHint()));
}

// Replaces the contents of all six edits, so it must not run while the person is typing.
void frm_ConfigIni::carregar() {
    const ConfigSettings s = ConfigIni(configPath_).read();
    edtOrigemHost_->setText(QString::fromStdString(s.origemHost));
    edtOrigemBanco_->setText(QString::fromStdString(s.origemBanco));
    edtOrigemPorta_->setText(QString::fromStdString(s.origemPorta));
    edtDestinoHost_->setText(QString::fromStdString(s.destinoHost));
    edtDestinoBanco_->setText(QString::fromStdString(s.destinoBanco));
    edtDestinoPorta_->setText(QString::fromStdString(s.destinoPorta));
}

void frm_ConfigIni::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // shown again after being minimised: keep the typing
    // Centred again at each opening, wherever the dialog was moved before.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    carregar();
}

void frm_ConfigIni::btn1Click() {
    // A fresh object: only the six values below come from the edits, and the rest of the settings
    // keep their defaults. The writing call is therefore the one for hosts and ports, not one for
    // the whole structure.
    ConfigSettings s;
    s.origemHost = edtOrigemHost_->text().toStdString();
    s.origemBanco = edtOrigemBanco_->text().toStdString();
    s.origemPorta = edtOrigemPorta_->text().toStdString();
    s.destinoHost = edtDestinoHost_->text().toStdString();
    s.destinoBanco = edtDestinoBanco_->text().toStdString();
    s.destinoPorta = edtDestinoPorta_->text().toStdString();
    try {
        ConfigIni(configPath_).writeHostsAndPorts(s);
    } catch (const std::exception& e) {
        // The "\r" becomes a line break in displayText(), so the reason stands on its own line
        // under the heading.
        showMessage(this, std::string("Arquivo Config.Ini não foi gravado!\r") + e.what());
        return;
    }
    // The open connections keep their settings until the program starts again.
    showMessage(this, "Arquivo Config.Ini gerado com sucesso!\r"
                      "As novas configurações valem a partir da próxima vez que o programa for aberto.");
    // Ends the exec() of the main window's button handler, which then reads the new file.
    accept();
}

}  // namespace rd::app
