#pragma once

class QTabWidget;
class QWidget;

namespace rd::app {

// The page control "pgcFramePrincipal" with the fifteen parameter pages, in
// the order the option handlers select them.
QTabWidget* buildParameterPages(QWidget* parent);

}  // namespace rd::app
