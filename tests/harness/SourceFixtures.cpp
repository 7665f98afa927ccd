#include "TestServers.h"

#include "data/DbError.h"
#include "data/SourceConnection.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace rd::test {
namespace {

// The embedded engine keeps its lock files in a folder of its own: the
// system one belongs to the server's user, and a root-made lock file there
// can later lock the server out. Set before any attachment of this process
// (and inherited by the programs the tests start).
const bool kPrivateLocks = [] {
    std::string dir = tempDir("firebird-lock");
    ::setenv("FIREBIRD_LOCK", dir.c_str(), 0);
    return true;
}();

// Over the server the files are reached as the server's test user; making
// that user the owner gives it every right on the fixture tables.
std::string ownerName() {
    std::string user = environment("REDODERIVI_TEST_FBUSER");
    return user.empty() ? "SYSDBA" : user;
}

std::string upperAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// isql commands that are not statements: the terminator switch, isql's own
// settings and COMMIT (every statement is committed at once anyway).
bool isScriptCommand(const std::string& code, std::string& newTerminator) {
    std::string upper = upperAscii(code);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < upper.size()) {
        while (i < upper.size() && std::isspace(static_cast<unsigned char>(upper[i]))) ++i;
        std::size_t j = i;
        while (j < upper.size() && !std::isspace(static_cast<unsigned char>(upper[j]))) ++j;
        if (j > i) words.push_back(code.substr(i, j - i));
        i = j;
    }
    if (words.empty()) return true;
    std::string first = upperAscii(words[0]);
    if (first == "SET" && words.size() >= 2 && upperAscii(words[1]) == "TERM" && words.size() == 3) {
        newTerminator = words[2];
        return true;
    }
    static const std::vector<std::string> kIsqlSettings = {
        "AUTODDL", "SQL", "NAMES", "ECHO", "LIST", "BAIL", "HEADING", "COUNT",
        "WARNINGS", "STATS", "PLAN", "PLANONLY", "TIME", "BLOBDISPLAY"};
    if (first == "SET" && words.size() >= 2 &&
        std::find(kIsqlSettings.begin(), kIsqlSettings.end(), upperAscii(words[1])) != kIsqlSettings.end())
        return true;
    return first == "COMMIT" && (words.size() == 1 || (words.size() == 2 && upperAscii(words[1]) == "WORK"));
}

// Splits a script as isql does: statements end with the current terminator
// (";" until a SET TERM changes it), outside quotes and comments.
std::vector<std::string> splitScript(const std::string& script) {
    std::vector<std::string> statements;
    std::string terminator = ";";
    std::string text;  // the statement as written
    std::string code;  // the same without comments, to recognise commands
    std::size_t i = 0;
    const std::size_t n = script.size();
    auto finish = [&] {
        std::string newTerminator;
        if (isScriptCommand(code, newTerminator)) {
            if (!newTerminator.empty()) terminator = newTerminator;
        } else {
            std::size_t b = text.find_first_not_of(" \t\r\n");
            std::size_t e = text.find_last_not_of(" \t\r\n");
            statements.push_back(text.substr(b, e - b + 1));
        }
        text.clear();
        code.clear();
    };
    while (i < n) {
        char c = script[i];
        if (c == '\'' || c == '"') {
            // A doubled quote stays inside the literal.
            std::size_t j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            text.append(script, i, j - i);
            code.append(script, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            std::size_t j = script.find('\n', i);
            j = j == std::string::npos ? n : j;
            text.append(script, i, j - i);
            code += ' ';
            i = j;
        } else if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            std::size_t j = script.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            text.append(script, i, j - i);
            code += ' ';
            i = j;
        } else if (script.compare(i, terminator.size(), terminator) == 0) {
            finish();
            i += terminator.size();
        } else {
            text += c;
            code += c;
            ++i;
        }
    }
    finish();
    return statements;
}

std::vector<fs::path> sourceFixtureFiles() {
    std::vector<fs::path> files;
    fs::path dir = fixturePath("source");
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".sql") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

void runStatements(SourceConnection& c, const std::string& script, const std::string& origin) {
    for (const std::string& statement : splitScript(script)) {
        try {
            c.executeImmediate(statement);
        } catch (const DbError& e) {
            throw DbError(origin + ": " + e.what() + "\nin statement:\n" + statement, e.sqlState());
        }
    }
}

ConnectionSettings embeddedFile(const std::string& path) {
    ConnectionSettings s;
    s.host = "embedded";
    s.database = path;
    s.user = ownerName();
    s.password = environment("REDODERIVI_TEST_FBPASSWORD");
    return s;
}

// The fixture DDL, built once per process; each fresh database is a copy.
std::string templateFile() {
    static std::mutex m;
    static std::string path;
    std::lock_guard<std::mutex> guard(m);
    if (!path.empty()) return path;
    std::string file = tempDir("firebird-template") + "/template.fdb";
    SourceConnection c;
    c.createDatabase(embeddedFile(file));
    for (const fs::path& f : sourceFixtureFiles()) runStatements(c, readFile(f.string()), f.filename().string());
    c.disconnect();
    path = file;
    return path;
}

}  // namespace

ConnectionSettings freshSourceDatabase(const std::string& dataSql) {
    (void)kPrivateLocks;
    std::string file = tempDir("source") + "/source.fdb";
    fs::copy_file(templateFile(), file);
    // The server runs as its own system user.
    ::chmod(file.c_str(), 0666);
    ConnectionSettings s = embeddedFile(file);
    if (!dataSql.empty()) runSourceScript(s, dataSql);
    return s;
}

std::string sourceDoctors(int n) {
    return "SET TERM ^ ;"
           "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN"
           "  WHILE (i <= " + std::to_string(n) + ") DO BEGIN"
           "    INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO) VALUES (:i, 'MEDICO ' || :i);"
           "    i = i + 1;"
           "  END "
           "END^"
           "SET TERM ; ^";
}

void runSourceScript(const ConnectionSettings& source, const std::string& script) {
    SourceConnection c;
    c.connect(source);
    runStatements(c, script, "source script");
}

ConnectionSettings overServer(const ConnectionSettings& embedded) {
    ConnectionSettings s;
    std::string host = environment("REDODERIVI_TEST_FBHOST");
    if (host.empty()) return s;
    s.host = host;
    s.port = std::atoi(environment("REDODERIVI_TEST_FBPORT").c_str());
    s.user = environment("REDODERIVI_TEST_FBUSER");
    s.password = environment("REDODERIVI_TEST_FBPASSWORD");
    s.database = fs::absolute(embedded.database).string();
    ::chmod(s.database.c_str(), 0666);
    return s;
}

}  // namespace rd::test
