/*
 * Puts up the modal boxes that show a message, ask a yes/no question or take one line of text.
 * Each is built on the stack and run with exec(), so a call returns only when the box has been
 * answered or rejected. Message, question and prompt texts go through displayText() for their line
 * breaks.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace rd::app {

QString displayText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // The pair must go first: with lone "\r" replaced first, "a\r\nb" would become "a\n\nb" and
    // show an empty line.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString boxTitle() { return QStringLiteral("Aviso"); }

namespace {

// A box asked during a run has the disabled main window as its owner; it
// must still take the answer.
void answerable(QWidget& box) { box.setEnabled(true); }

}  // namespace

void showMessage(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), displayText(text), QMessageBox::Ok, parent);
    answerable(box);
    box.exec();
}

bool askYesNo(QWidget* parent, const std::string& text, bool presetYes) {
    QPointer<QMessageBox> open;
    return askYesNo(parent, text, presetYes, open);
}

bool askYesNo(QWidget* parent, const std::string& text, bool presetYes, QPointer<QMessageBox>& open) {
    QMessageBox box(QMessageBox::Question, boxTitle(), displayText(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(presetYes ? QMessageBox::Yes : QMessageBox::No);
    answerable(box);
    // Set before exec(), which blocks here: only code run from its nested event loop can use the
    // pointer to reject the box.
    open = &box;
    const bool yes = box.exec() == QMessageBox::Yes;
    open = nullptr;
    return yes;
}

std::optional<std::string> inputText(QWidget* parent, const std::string& caption, const std::string& prompt,
                                     const std::string& value) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setLabelText(displayText(prompt));
    dialog.setTextValue(QString::fromStdString(value));
    dialog.setInputMode(QInputDialog::TextInput);
    answerable(dialog);
    // An accepted empty line returns an empty string, which callers can tell from a cancel.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

}  // namespace rd::app
