#pragma once

#include <map>
#include <string>
#include <vector>

namespace rd {

// A plain snapshot of the main window's options and parameters, keyed by
// control name (case-insensitive). Check boxes hold "1" or "0"; edits their text.
class Options {
public:
    // Every check box unchecked and every parameter edit at its default.
    static Options defaults();

    bool has(const std::string& control) const;
    bool checked(const std::string& control) const;
    std::string text(const std::string& control) const;  // "" for an unknown control
    void setChecked(const std::string& control, bool checked);
    void setText(const std::string& control, const std::string& text);
    // The control's name as the window spells it (for an unknown one, as given).
    std::string canonicalName(const std::string& control) const;
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::string name;
        std::string value;
    };
    std::map<std::string, Entry> entries_;  // key: lower-case name
};

}  // namespace rd
