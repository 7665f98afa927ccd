#pragma once

#include <vector>

class QGridLayout;
class QWidget;

namespace rd::app {

// One check box of the options panel and its place (column 1..5, row 0..6).
struct OptionBox {
    const char* name;
    const char* caption;
    int column;
    int row;
    bool visible;
    bool enabled;
};

const std::vector<OptionBox>& optionBoxes();

// Puts the boxes of optionBoxes() into `grid` of `panel`, below row 0's title.
void addOptionBoxes(QWidget* panel, QGridLayout* grid);

}  // namespace rd::app
