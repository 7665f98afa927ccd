/*
 * Runs the built program as a child process and collects what it leaves in its folder. startCli
 * returns while the child still runs, so a test can act on it meanwhile; finishCli then waits for
 * that pid and reads the output files. The two share only the folder and its file names, so both
 * need the same `dir`.
 */
#include "harness/Cli.h"

#include "data/Win1252.h"
#include "harness/TestServers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rd::test {

std::string CliRun::log() const { return win1252::toUtf8(readFile(dir + "/InfoMigracao.log")); }

pid_t startCli(const std::string& dir, const std::vector<std::string>& args) {
    const std::string outPath = dir + "/stdout.txt", errPath = dir + "/stderr.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(127);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(RD_CLI_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(RD_CLI_PATH, argv.data());
        // Reached only when execv fails; _exit keeps the forked copy from running the test
        // process's exit handlers. Such a run shows up as status 127.
        _exit(127);
    }
    return pid;
}

CliRun finishCli(const std::string& dir, pid_t pid) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    CliRun r;
    r.dir = dir;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = readFile(dir + "/stdout.txt");
    r.err = readFile(dir + "/stderr.txt");
    return r;
}

CliRun runCli(const std::string& dir, const std::vector<std::string>& args) {
    return finishCli(dir, startCli(dir, args));
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace rd::test
