/*
 * Condenses the first row of five source tables into a short text of digests and compares two such
 * texts. ler queries the source and builds both the pairs and the text; deTexto rebuilds the pairs
 * from a text made earlier, and mesmaOrigem compares the pairs under each table's letter. montar
 * and deTexto have to agree on ';' between the parts and '=' inside them.
 */
#include "migration/engine/IdentidadeOrigem.h"

#include "data/ResultSet.h"
#include "data/SourceConnection.h"

#include <cstdint>
#include <cstdio>

namespace rd {
namespace {

struct Parte {
    const char* nome;
    const char* sql;
};

// The lowest key of each table and columns set when the row was made.
const Parte kPartes[] = {
    {"c", "select first 1 CD_CLIENTE, NM_CLIENTE, DT_NASCIMENTO from T_CLIENTE order by CD_CLIENTE"},
    {"p", "select first 1 CD_PACIENTE, NM_PACIENTE, DT_NASCIMENTO from T_PACIENTE order by CD_PACIENTE"},
    {"m", "select first 1 CD_MEDICO, NR_CRM, NM_MEDICO from T_MEDICO order by CD_MEDICO"},
    {"f", "select first 1 CD_FORNECEDOR, NR_CNPJ, RS_FORNECEDOR from T_FORNECEDOR order by CD_FORNECEDOR"},
    {"o",
     "select first 1 CD_EMPRESA, NR_ORCAMENTO, DT_ORCAMENTO, CD_CLIENTE from T_ORCAMENTO "
     "order by CD_EMPRESA, NR_ORCAMENTO"},
};

// FNV-1a, 64 bits: enough to tell two shops' rows apart, and stable across
// builds and platforms.
std::string resumo(const std::string& s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    // Sixteen hex digits, zero-padded to a fixed width, and the terminator.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// An empty digest keeps its place: ("c", "12") and ("p", "") give "c=12;p=".
std::string montar(const std::vector<std::pair<std::string, std::string>>& partes) {
    std::string t;
    for (const auto& [nome, valor] : partes) t += (t.empty() ? "" : ";") + nome + "=" + valor;
    return t;
}

}  // namespace

IdentidadeOrigem IdentidadeOrigem::ler(SourceConnection& source) {
    IdentidadeOrigem id;
    for (const Parte& p : kPartes) {
        std::string valor;
        try {
            const ResultSet rs = source.query(p.sql);
            if (!rs.empty()) {
                std::string linha;
                const Row r = rs.first();
                // NULL becomes the character 1, so it digests apart from an empty text; the
                // character 31 closes each column, so "ab", "c" and "a", "bc" do too.
                for (std::size_t i = 0; i < rs.columns().size(); ++i)
                    linha += (r.at(i).isNull() ? std::string("\x01") : r.at(i).asText()) + '\x1f';
                valor = resumo(linha);
            }
        } catch (const std::exception&) {
            // A layout without this table: nothing to tell by it.
        }
        id.partes_.emplace_back(p.nome, valor);
    }
    id.texto_ = montar(id.partes_);
    return id;
}

IdentidadeOrigem IdentidadeOrigem::deTexto(const std::string& texto) {
    IdentidadeOrigem id;
    std::size_t inicio = 0;
    // The last part has no ';' after it: fim becomes the text's size and inicio one more, which
    // ends the loop. A part without '=' is dropped, so an empty text gives no pairs.
    while (inicio <= texto.size()) {
        std::size_t fim = texto.find(';', inicio);
        if (fim == std::string::npos) fim = texto.size();
        const std::string parte = texto.substr(inicio, fim - inicio);
        if (const std::size_t igual = parte.find('='); igual != std::string::npos)
            id.partes_.emplace_back(parte.substr(0, igual), parte.substr(igual + 1));
        inicio = fim + 1;
    }
    id.texto_ = texto;
    return id;
}

// An empty digest on either side decides nothing: "c=1;p=" and "c=1;p=2" match by c, while
// "c=1;p=" and "c=;p=2" share no known table and do not match.
bool IdentidadeOrigem::mesmaOrigem(const IdentidadeOrigem& outra) const {
    bool algumaEmComum = false, algumaConhecida = false;
    for (const auto& [nome, valor] : partes_) {
        if (!valor.empty()) algumaConhecida = true;
        for (const auto& [nomeOutra, valorOutra] : outra.partes_) {
            if (!valorOutra.empty()) algumaConhecida = true;
            if (nomeOutra != nome || valor.empty() || valorOutra.empty()) continue;
            if (valor != valorOutra) return false;
            algumaEmComum = true;
        }
    }
    return algumaEmComum || !algumaConhecida;
}

}  // namespace rd
