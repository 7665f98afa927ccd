#pragma once

#include <string>

class QLineEdit;

namespace rd::app {

// The text of an edit as the migrations read it. A masked edit keeps its
// literals and gives a blank for each empty position ("  /  /    "), so the
// text has the same shape whatever the mask's blank character.
std::string maskedText(const QLineEdit* edit);
void setMaskedText(QLineEdit* edit, const std::string& text);

}  // namespace rd::app
