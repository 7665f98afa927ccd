/*
 * Holds the log as UTF-8 lines in memory and rewrites the whole file from them. IniciarLog rereads
 * the file and opens a block after the old lines, GravarLog and GravarLinha add to memory alone,
 * and FinalizarLog closes the block and saves. Entries added since the last save are lost if the
 * log is loaded again before that.
 */
#include "migration/engine/MigrationLog.h"

#include "data/Win1252.h"
#include "platform/LocalTime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace rd {
namespace {

const std::string kAsterisks(50, '*');

// Date and time come from one reading of the clock, so they cannot fall on two sides of midnight.
std::pair<std::string, std::string> localNow() {
    std::time_t t = std::time(nullptr);
    const std::tm tm = platform::localTime(t);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%d/%m/%Y", &tm);
    std::strftime(time, sizeof time, "%H:%M:%S", &tm);
    return {date, time};
}

// The reason is taken from errno, so build this right after the failing call.
std::runtime_error fileError(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

MigrationLog::MigrationLog(std::string path, Clock clock)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : Clock(localNow)) {}

bool MigrationLog::fileExists() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0;
}

// A missing file is created empty, since the lines were just cleared.
void MigrationLog::CarregarLog() {
    lines_.clear();
    blockStart_ = 0;
    if (fileExists()) load();
    else save();
}

// With a file present, blockStart_ keeps its old value; lastBlock clamps it should the file now be
// shorter.
void MigrationLog::RecarregarLog() {
    if (fileExists()) {
        lines_.clear();
        load();
    } else {
        CarregarLog();
    }
}

void MigrationLog::IniciarLog() {
    RecarregarLog();
    // Taken after the reload and before the first line is added: with 10 old lines the block
    // starts at index 10, its row of asterisks.
    blockStart_ = lines_.size();
    auto [date, time] = clock_();
    lines_.push_back(kAsterisks);
    lines_.push_back("Inicio: " + date + " Hora: " + time);
    lines_.push_back("");
}

void MigrationLog::GravarLog(const std::string& name, const std::string& text) {
    lines_.push_back("Funcionalidade: " + name);
    lines_.push_back(text);
    lines_.push_back("");
}

void MigrationLog::GravarLinha(const std::string& line) {
    lines_.push_back(line);
    lines_.push_back("");
}

void MigrationLog::FinalizarLog() {
    auto [date, time] = clock_();
    lines_.push_back("Fim:    " + date + " Hora: " + time);
    lines_.push_back(kAsterisks);
    lines_.push_back("");
    lines_.push_back("");
    save();
}

std::vector<std::string> MigrationLog::lastBlock() const {
    std::size_t from = blockStart_ < lines_.size() ? blockStart_ : lines_.size();
    return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end());
}

// Lines end in CR LF, LF or a lone CR; a final line end adds no empty line.
void MigrationLog::load() {
    // Binary, so that the loop below sees the line ends as they are on every platform.
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw fileError("Não foi possível ler", path_);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = win1252::toUtf8(ss.str());
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines_.push_back(line);
            line.clear();
            // CR LF counts once: "a\r\n\r\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines_.push_back(line);
}

void MigrationLog::save() const {
    // Converted in full before the file is opened, because opening truncates it.
    std::string bytes;
    for (const std::string& line : lines_) bytes += win1252::fromUtf8(line) + "\r\n";
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) throw fileError("Não foi possível gravar", path_);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a failed write may show only in the check after
    // it.
    out.close();
    if (!out) throw fileError("Não foi possível gravar", path_);
}

}  // namespace rd
