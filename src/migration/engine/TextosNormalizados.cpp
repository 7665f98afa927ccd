/*
 * Cleans texts with a server function and keeps the answers under a key of mode and text. A block
 * is fetched ahead by antecipar, and normalizar answers from it or asks for the single text and
 * keeps that answer too.
 */
#include "migration/engine/TextosNormalizados.h"

#include "data/TargetConnection.h"

namespace rd {

// Every element quoted, quotes and backslashes escaped.
std::string TextosNormalizados::arrayLiteral(const std::vector<std::string>& textos) {
    // No texts give {}, and the texts a"b and c give {"a\"b","c"}.
    std::string out = "{";
    for (std::size_t i = 0; i < textos.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : textos[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

void TextosNormalizados::antecipar(TargetConnection& target, const std::vector<std::string>& textos, int modo) {
    // Cleared before the empty test, so an empty block also drops the previous answers.
    cache_.clear();
    if (textos.empty()) return;
    ResultSet rs = target.query(
        "select t.texto, data.somente_caracteres_normais(t.texto, :MODO) from unnest(cast(:TEXTOS as text[])) as "
        "t(texto)",
        {{"MODO", modo}, {"TEXTOS", arrayLiteral(textos)}});
    // Each answer arrives beside its own text, so row order does not matter and repeated texts
    // share one entry.
    for (Row r : rs) cache_[chave(r.at(0).asText(), modo)] = r.at(1).asText();
}

std::string TextosNormalizados::normalizar(TargetConnection& target, const std::string& texto, int modo) {
    auto it = cache_.find(chave(texto, modo));
    if (it != cache_.end()) return it->second;
    ResultSet rs = target.query("select data.somente_caracteres_normais(:TEXTO, :MODO)",
                                {{"TEXTO", texto}, {"MODO", modo}});
    // Without a result row the text itself is taken as the answer, and it is cached like any
    // other.
    std::string out = rs.empty() ? texto : rs.first().at(0).asText();
    cache_.emplace(chave(texto, modo), out);
    return out;
}

}  // namespace rd
