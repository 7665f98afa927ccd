#pragma once

// The terminal front-end as other tools call it: the built executable, run
// in a folder of its own with no terminal on its standard input.

#include <sys/types.h>

#include <string>
#include <vector>

namespace rd::test {

struct CliRun {
    int status = -1;  // the exit code; -1 when ended by a signal
    std::string dir;  // the working directory it ran in
    std::string out, err;
    // The run's log (InfoMigracao.log in `dir`) as UTF-8; throws when there is none.
    std::string log() const;
};

// Starts the CLI in `dir` with standard input from /dev/null; its output
// goes to stdout.txt and stderr.txt there.
pid_t startCli(const std::string& dir, const std::vector<std::string>& args);
// Waits for the CLI started in `dir` and reads what it wrote.
CliRun finishCli(const std::string& dir, pid_t pid);
CliRun runCli(const std::string& dir, const std::vector<std::string>& args);

bool contains(const std::string& s, const std::string& part);

}  // namespace rd::test
