/*
 * Moves text between masked edits and their callers, trading the mask's blank character for a
 * space on reading and back on writing. With the mask "00/00/0000;_" an empty edit shows
 * "__/__/____" and reads as "  /  /    ".
 */
#include "MaskedEdit.h"

#include <QLineEdit>

namespace rd::app {

namespace {

QChar blankOf(const QLineEdit* edit) {
    const QString mask = edit->inputMask();
    const qsizetype sep = mask.lastIndexOf(QLatin1Char(';'));
    return sep >= 0 && sep + 1 < mask.size() ? mask.at(sep + 1) : QLatin1Char(' ');
}

}  // namespace

std::string maskedText(const QLineEdit* edit) {
    if (edit->inputMask().isEmpty()) return edit->text().toStdString();
    // text() would drop the blanks and so lose the positions.
    QString shown = edit->displayText();
    shown.replace(blankOf(edit), QLatin1Char(' '));
    return shown.toStdString();
}

void setMaskedText(QLineEdit* edit, const std::string& text) {
    QString t = QString::fromStdString(text);
    if (!edit->inputMask().isEmpty()) t.replace(QLatin1Char(' '), blankOf(edit));
    edit->setText(t);
}

}  // namespace rd::app
