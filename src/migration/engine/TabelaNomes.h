#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace rd {

class TargetConnection;

// Names and codes of a target table that only this run writes to during an
// area (districts, cities), read once when the area first needs them and
// kept true as the area inserts. Equal names are equal bytes, as for the
// server's comparison; of two rows with one name the first read wins.
class TabelaNomes {
public:
    // `select` gives the name and the code, in that order.
    explicit TabelaNomes(const char* select) : select_(select) {}

    std::optional<long long> buscar(TargetConnection& target, const std::string& nome);
    void inserida(const std::string& nome, long long codigo) { codigos_.emplace(nome, codigo); }
    // The next area reads the table again.
    void esquecer() {
        codigos_.clear();
        carregada_ = false;
    }

private:
    const char* select_;
    bool carregada_ = false;
    std::unordered_map<std::string, long long> codigos_;
};

}  // namespace rd
