#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace rd::cli {

// A command line that cannot be run as given (exit status 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// redoderivi-cli [--config FILE] [--answer yes|no] [--input TEXT]...
//                [--set CONTROL=VALUE]... [--check] [--rehearse] OPTION...
struct CliArguments {
    std::string configPath;  // empty: Config.Ini beside the executable
    bool answerYes = false;
    std::vector<std::string> inputs;
    std::vector<std::pair<std::string, std::string>> sets;  // control as the window spells it, value
    std::vector<std::string> options;                       // idem
    bool help = false;
    bool check = false;  // --check: the pre-flight check instead of a run
    bool rehearse = false;  // the run goes to a scratch copy of the target

    // Checks every option and control name; throws UsageError.
    static CliArguments parse(const std::vector<std::string>& args);
    static std::string usage();
};

}  // namespace rd::cli
