#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rd {

// InfoMigracao.log: run blocks kept in memory and saved as Windows-1252 text
// with CR LF line ends. The file lives in the working directory.
class MigrationLog {
public:
    using Clock = std::function<std::pair<std::string, std::string>()>;  // (dd/mm/yyyy, HH:mm:ss)

    explicit MigrationLog(std::string path = "InfoMigracao.log", Clock clock = {});

    static std::string fileName() { return "InfoMigracao.log"; }

    void CarregarLog();
    void RecarregarLog();
    void IniciarLog();
    void GravarLog(const std::string& name, const std::string& text);
    // One line of the open block that is no area's entry.
    void GravarLinha(const std::string& line);
    void FinalizarLog();

    const std::string& path() const { return path_; }
    bool fileExists() const;
    const std::vector<std::string>& lines() const { return lines_; }
    // Lines of the block opened by the last IniciarLog.
    std::vector<std::string> lastBlock() const;

private:
    void load();
    void save() const;

    std::string path_;
    Clock clock_;
    std::vector<std::string> lines_;
    std::size_t blockStart_ = 0;
};

}  // namespace rd
