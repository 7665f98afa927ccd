#pragma once

#include <optional>
#include <string>

#include <QPointer>

class QMessageBox;
class QString;
class QWidget;

namespace rd::app {

// The engine writes line breaks as "\r", as the original message boxes did.
QString displayText(const std::string& text);

// The caption of every message and question box.
QString boxTitle();
// OK-only message box.
void showMessage(QWidget* parent, const std::string& text);
// Question box with Yes and No; Enter answers `yes` when `presetYes`.
bool askYesNo(QWidget* parent, const std::string& text, bool presetYes = true);
// The same; `open` points at the box while it is open, so that it can be
// closed from outside (which answers No).
bool askYesNo(QWidget* parent, const std::string& text, bool presetYes, QPointer<QMessageBox>& open);
// Modal one-line input; nullopt when cancelled.
std::optional<std::string> inputText(QWidget* parent, const std::string& caption, const std::string& prompt,
                                     const std::string& value);

}  // namespace rd::app
