#pragma once

namespace rd::app {

// The standard buttons and texts of Qt's own dialogs in Portuguese, from
// Qt's translations. False when they are not installed.
bool installPortugueseTranslations();

}  // namespace rd::app
