#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace rd {

class TargetConnection;

// The server's cleaning of texts (data.somente_caracteres_normais), asked
// for a whole block of source rows in one statement instead of once per
// text. A text not asked for beforehand is still cleaned by the server, on
// its own; the answers are the server's either way.
class TextosNormalizados {
public:
    // Cleans `textos` in one statement; the answers replace those of the
    // previous block, so memory stays with the block.
    void antecipar(TargetConnection& target, const std::vector<std::string>& textos, int modo = 0);
    // The cleaned text, from the block or asked for now.
    std::string normalizar(TargetConnection& target, const std::string& texto, int modo = 0);
    void limpar() { cache_.clear(); }

    // A text[] literal of `textos`, for statements that take a block's texts
    // as one parameter.
    static std::string arrayLiteral(const std::vector<std::string>& textos);

private:
    static std::string chave(const std::string& texto, int modo) { return std::to_string(modo) + '\x1f' + texto; }
    std::unordered_map<std::string, std::string> cache_;
};

}  // namespace rd
