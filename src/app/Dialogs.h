#pragma once

#include <optional>
#include <string>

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
// Modal one-line input; nullopt when cancelled.
std::optional<std::string> inputText(QWidget* parent, const std::string& caption, const std::string& prompt,
                                     const std::string& value);

}  // namespace rd::app
