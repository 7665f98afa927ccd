/*
 * Gives tests PostgreSQL databases and scratch folders that last as long as the process. The first
 * request settles on a server, either one named by the environment or a private cluster started by
 * a shell script, and later requests reuse it. Each target database is a copy of a template built
 * once from the fixture scripts. Cleanup hangs on function-local statics, destroyed in reverse
 * order of construction: databases are dropped first, then the cluster stops, then the temporary
 * area goes.
 */
#include "TestServers.h"

#include "data/TargetConnection.h"

#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace rd::test {

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

namespace {

// Captures standard output only. The number in the failure message is the raw status from pclose,
// so on Linux an exit code of 1 shows as 256.
std::string runCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run: " + cmd);
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int rc = pclose(p);
    if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + cmd + "\n" + out);
    return out;
}

std::string scriptsDir() { return fs::weakly_canonical(fs::path(RD_FIXTURES_DIR) / ".." / ".." / "scripts").string(); }

// The files of a test process go with it, unless asked to keep them for a look.
struct AreaRemover {
    std::string dir;
    ~AreaRemover() {
        // Being set is enough, even to an empty value.
        if (std::getenv("REDODERIVI_KEEP_TEST_FILES")) return;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::string processArea() {
    static const std::string dir = [] {
        fs::path p = fs::temp_directory_path() / ("redoderivi-test-" + std::to_string(getpid()));
        // A folder left by a crashed process that had the same id.
        std::error_code ec;
        fs::remove_all(p, ec);
        fs::create_directories(p);
        // Holds its own copy of the path and is constructed before the cluster object, so the area
        // is still there while the cluster shuts down.
        static AreaRemover remover{p.string()};
        // The database servers run as their own system users and must reach files in here.
        ::chmod(p.c_str(), 0777);
        return p.string();
    }();
    return dir;
}

struct PrivateCluster {
    std::string dir;
    ~PrivateCluster() {
        // An empty dir means no private cluster was asked for, so there is nothing to stop.
        if (dir.empty()) return;
        std::string cmd = "bash '" + scriptsDir() + "/lib/pg-cluster.sh' stop '" + dir + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not stop the test cluster in %s\n", dir.c_str());
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

PrivateCluster& cluster() {
    static PrivateCluster c;
    return c;
}

std::string quoteIdent(const std::string& s) { return "\"" + s + "\""; }

std::vector<fs::path> sqlFiles(const std::string& folder) {
    std::vector<fs::path> files;
    fs::path dir = fs::path(RD_FIXTURES_DIR) / folder;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".sql") files.push_back(e.path());
    // Directory iteration has no defined order, and later scripts may build on earlier ones.
    std::sort(files.begin(), files.end());
    return files;
}

// Session settings such as search_path don't carry over from one call to the next, as each opens
// its own connection.
void execAll(const ConnectionSettings& s, const std::string& sql) {
    TargetConnection c;
    c.connect(s);
    c.exec(sql);
}

std::mutex& lock() {
    static std::mutex m;
    return m;
}

}  // namespace

ConnectionSettings postgresServer() {
    std::lock_guard<std::mutex> guard(lock());
    static ConnectionSettings server = [] {
        ConnectionSettings s;
        s.database = "postgres";
        // The host alone decides. The other three are taken as they come, so an unset port becomes
        // 0.
        if (!environment("REDODERIVI_TEST_PGHOST").empty()) {
            s.host = environment("REDODERIVI_TEST_PGHOST");
            s.port = std::atoi(environment("REDODERIVI_TEST_PGPORT").c_str());
            s.user = environment("REDODERIVI_TEST_PGUSER");
            s.password = environment("REDODERIVI_TEST_PGPASSWORD");
            return s;
        }
        std::string dir = processArea() + "/pg";
        // Set before the start, so that a start that fails halfway is still stopped and removed at
        // exit.
        cluster().dir = dir;
        std::string out = runCommand("bash '" + scriptsDir() + "/lib/pg-cluster.sh' start '" + dir + "'");
        s.host = "127.0.0.1";
        // The script prints the port; atoi stops at the newline, so "5433\n" gives 5433.
        s.port = std::atoi(out.c_str());
        s.user = "postgres";
        return s;
    }();
    return server;
}

namespace {

// The databases this process made go when it ends: a shared cluster would
// otherwise keep every test's copy (thousands per suite run).
struct MadeDatabases {
    ConnectionSettings server;
    std::string templateName;
    std::vector<std::string> copies;
    std::mutex m;
    ~MadeDatabases() {
        // The template goes last; its name is still empty if it was never created.
        copies.push_back(templateName);
        for (const std::string& n : copies) {
            if (n.empty()) continue;
            try {
                // FORCE ends sessions that are still open, which would otherwise block the drop.
                execAll(server, "DROP DATABASE IF EXISTS " + quoteIdent(n) + " WITH (FORCE)");
            } catch (const std::exception&) {
                // A server already gone takes its databases with it.
            }
        }
    }
    void add(const ConnectionSettings& s, const std::string& name, bool isTemplate) {
        std::lock_guard<std::mutex> guard(m);
        server = s;
        if (isTemplate) templateName = name;
        else copies.push_back(name);
    }
};

MadeDatabases& madeDatabases() {
    static MadeDatabases made;
    return made;
}

}  // namespace

ConnectionSettings freshTargetDatabase(const std::string& extraSql) {
    ConnectionSettings server = postgresServer();
    // Must come after postgresServer(): constructed later, it is destroyed earlier, while a
    // private cluster is still running.
    MadeDatabases& made = madeDatabases();
    static std::atomic<int> counter{0};
    static const std::string templateName = [&] {
        std::string name = "rd_template_" + std::to_string(getpid());
        execAll(server, "DROP DATABASE IF EXISTS " + quoteIdent(name));
        // template0 accepts an encoding that differs from the server's default.
        execAll(server, "CREATE DATABASE " + quoteIdent(name) + " ENCODING 'UTF8' TEMPLATE template0");
        // Recorded before the fixtures run, so a template whose script fails is dropped too. The
        // next call then builds it afresh, since the static stays uninitialised after an
        // exception.
        made.add(server, name, true);
        ConnectionSettings t = server;
        t.database = name;
        for (const fs::path& f : sqlFiles("target")) {
            try {
                execAll(t, readFile(f.string()));
            } catch (const std::exception& e) {
                throw std::runtime_error(f.filename().string() + ": " + e.what());
            }
        }
        return name;
    }();
    // In process 4711 the first two calls give rd_4711_1 and rd_4711_2; the atomic counter keeps
    // names distinct across threads.
    std::string name = "rd_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // A cluster kept between runs may hold one left by an earlier process of this id.
    execAll(server, "DROP DATABASE IF EXISTS " + quoteIdent(name));
    execAll(server, "CREATE DATABASE " + quoteIdent(name) + " TEMPLATE " + quoteIdent(templateName));
    made.add(server, name, false);
    ConnectionSettings s = server;
    s.database = name;
    // The search path lasts only for its session, so it travels in the same call as the extra
    // statements.
    if (!extraSql.empty()) execAll(s, "SET search_path = data; " + extraSql);
    return s;
}

std::string fixturePath(const std::string& relative) { return (fs::path(RD_FIXTURES_DIR) / relative).string(); }

// Binary mode keeps the bytes as stored. An empty file gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string tempDir(const std::string& hint) {
    static std::atomic<int> counter{0};
    // The counter is shared by all hints: "lost" and then "pg" give lost-1 and pg-2.
    fs::path p = fs::path(processArea()) / (hint + "-" + std::to_string(++counter));
    fs::create_directories(p);
    ::chmod(p.c_str(), 0777);
    return p.string();
}

}  // namespace rd::test
