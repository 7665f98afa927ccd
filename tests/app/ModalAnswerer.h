#pragma once

// Answers the modal dialogs that the window opens, as a person at the
// keyboard would, and remembers what they said. Polls from a timer, so it
// also answers dialogs opened inside other dialogs' event loops.

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace rd::test {

class ModalAnswerer {
public:
    struct Shown {
        QString kind;   // "message", "question", "input" or the dialog's object name
        QString title;
        QString text;
        QStringList buttons;    // the texts of a box's buttons, mnemonics left out
        QString defaultButton;  // the one Enter presses
    };

    std::vector<Shown> shown;
    std::deque<bool> answers;                     // questions, in order; then `yesTo`
    std::function<bool(const QString&)> yesTo;    // when the script has run out; No without it
    std::deque<std::optional<QString>> inputs;    // input dialogs; Cancel when it runs out
    // Called for any other modal dialog (which it must close).
    std::function<void(QWidget*)> otherDialog;
    // Called when a dialog appears, before it is answered.
    std::function<void(const Shown&)> onShown;
    // A box for which this says true is left open (the test answers it).
    std::function<bool(const QString& text)> leaveOpen;

    ModalAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    std::vector<QString> texts(const QString& kind) const {
        std::vector<QString> out;
        for (const Shown& s : shown)
            if (s.kind == kind) out.push_back(s.text);
        return out;
    }
    bool anyTextStartsWith(const QString& prefix) const {
        for (const Shown& s : shown)
            if (s.text.startsWith(prefix)) return true;
        return false;
    }

private:
    void remember(Shown s) {
        shown.push_back(s);
        if (onShown) onShown(shown.back());
    }

    // Answers from a fresh event: an answer that opens another dialog then
    // runs its event loop outside this timer, which Qt does not re-enter.
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == pending_) return;
        pending_ = w;
        QTimer::singleShot(0, w, [this, w] {
            pending_ = nullptr;
            answer(w);
        });
    }

    void answer(QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            const bool question = box->button(QMessageBox::Yes) != nullptr;
            auto shown = [](const QAbstractButton* b) { return b ? QString(b->text()).remove(QLatin1Char('&')) : QString(); };
            QStringList buttons;
            for (QAbstractButton* b : box->buttons()) buttons << shown(b);
            buttons.sort();
            remember({question ? QStringLiteral("question") : QStringLiteral("message"), box->windowTitle(),
                      box->text(), buttons, shown(box->defaultButton())});
            if (leaveOpen && leaveOpen(box->text())) {
                pending_ = box;  // not seen again
                return;
            }
            if (question) {
                bool yes = false;
                if (!answers.empty()) {
                    yes = answers.front();
                    answers.pop_front();
                } else if (yesTo) {
                    yes = yesTo(box->text());
                }
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        } else if (auto* dialog = qobject_cast<QInputDialog*>(w)) {
            remember({QStringLiteral("input"), dialog->windowTitle(), dialog->labelText()});
            std::optional<QString> answer;
            if (!inputs.empty()) {
                answer = inputs.front();
                inputs.pop_front();
            }
            if (answer) {
                dialog->setTextValue(*answer);
                dialog->accept();
            } else {
                dialog->reject();
            }
        } else if (otherDialog) {
            remember({w->objectName(), w->windowTitle(), QString()});
            otherDialog(w);
        }
    }

    QTimer timer_;
    QPointer<QWidget> pending_;
};

}  // namespace rd::test
