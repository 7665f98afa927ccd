#pragma once

#include "migration/engine/Context.h"

#include <string>
#include <vector>

namespace rd {

using Routine = void (*)(Context&);

struct RoutineRef {
    const char* name;
    Routine fn;  // nullptr: not available in this build
};

struct RunRow {
    int order;
    const char* option;   // control name of the check box
    const char* caption;
    int code;             // functionality code
    const char* validationName;
    std::vector<RoutineRef> routines;
};

// The 28 rows in order of execution.
const std::vector<RunRow>& runTable();
const RunRow* findRunRow(const std::string& option);  // case-insensitive; nullptr if none

}  // namespace rd
