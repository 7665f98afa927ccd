/*
 * Reads the HTML report and the log back into plain maps and structs that tests can compare, and
 * checks that the markup is well formed. The readers find rows by their ids and classes and skip
 * what does not match, so changed markup shows up as missing entries, not as an error. In these
 * patterns a dot does not match a line break, so a captured cell or row has to stand on one line.
 * Values stay text, with entities left undecoded.
 */
#include "RelatorioLido.h"

#include <regex>
#include <set>

namespace rd::test {

// Returns the first problem found, or an empty string. It walks the tags in order, checks the text
// between them and keeps the open elements on a stack.
std::string problemasHtml(const std::string& html) {
    static const std::set<std::string> vazias = {"meta", "br", "hr", "img", "link", "input"};
    // The order of the alternatives matters: the lone '<' comes last and catches whatever is
    // neither a tag with double-quoted attributes nor the doctype.
    static const std::regex marca("<(/?)([A-Za-z][A-Za-z0-9]*)((?:\\s+[a-z-]+=\"[^\"<>]*\")*)\\s*(/?)>|<!DOCTYPE html>|<");
    static const std::regex entidade("^&(?:[a-z]+|#[0-9]+);");
    std::vector<std::string> abertas;
    std::size_t pos = 0;
    auto textoLimpo = [&](std::size_t de, std::size_t ate) -> std::string {
        for (std::size_t i = de; i < ate; ++i) {
            if (html[i] == '>') return "a bare '>' at " + std::to_string(i);
            // The entity has to start at this '&' and end within 12 characters, as "&ccedil;"
            // does; a longer one counts as bare.
            if (html[i] == '&' && !std::regex_search(html.substr(i, 12), entidade))
                return "a bare '&' at " + std::to_string(i);
        }
        return "";
    };
    for (auto it = std::sregex_iterator(html.begin(), html.end(), marca); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::size_t inicio = static_cast<std::size_t>(m.position(0));
        if (std::string p = textoLimpo(pos, inicio); !p.empty()) return p;
        pos = inicio + static_cast<std::size_t>(m.length(0));
        if (m.str(0) == "<!DOCTYPE html>") continue;
        if (m.str(0) == "<") return "a '<' that opens no tag at " + std::to_string(inicio);
        const std::string nome = m.str(2);
        const bool fecha = !m.str(1).empty(), auto_ = !m.str(4).empty();
        if (vazias.count(nome)) {
            // For these elements only the form <br/> passes; both <br> and </br> are reported.
            if (!auto_ || fecha) return "<" + nome + "> not written as <" + nome + "/>";
            continue;
        }
        if (auto_) continue;
        if (!fecha) {
            abertas.push_back(nome);
        } else {
            // Only the innermost open element may close: "<b><i></b>" gives "</b> closes <i>".
            if (abertas.empty() || abertas.back() != nome)
                return "</" + nome + "> closes " + (abertas.empty() ? std::string("nothing") : "<" + abertas.back() + ">");
            abertas.pop_back();
        }
    }
    // The text after the last tag has not been checked by the loop.
    if (std::string p = textoLimpo(pos, html.size()); !p.empty()) return p;
    if (!abertas.empty()) return "<" + abertas.back() + "> never closed";
    return "";
}

std::vector<AreaLida> areasDoRelatorio(const std::string& html) {
    static const std::regex linha("<tr id=\"area-[0-9]+\"( class=\"([a-z]+)\")?>(.*?)</tr>");
    static const std::regex motivo("<span class=\"(motivo|outra)\">(.*?)</span>: <span class=\"qtd\">(.*?)</span>");
    // Gives "?" when the cell is missing, which keeps that apart from a cell that is there but
    // empty. The class must match the whole attribute, as in "n lidas".
    auto celula = [](const std::string& s, const std::string& classe) {
        const std::regex r("<td class=\"" + classe + "\">(.*?)</td>");
        std::smatch m;
        return std::regex_search(s, m, r) ? m.str(1) : std::string("?");
    };
    std::vector<AreaLida> out;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), linha); it != std::sregex_iterator(); ++it) {
        const std::string s = (*it).str(3);
        AreaLida a;
        // Empty when the row has no class attribute.
        a.classe = (*it).str(2);
        a.nome = celula(s, "area");
        a.lidas = celula(s, "n lidas");
        a.gravadas = celula(s, "n gravadas");
        a.ignoradas = celula(s, "n ignoradas");
        a.falha = celula(s, "falha");
        // The first span's class picks the map: class "motivo" with text X and quantity 3 becomes
        // motivos["X"] = "3", class "outra" goes to outras. A repeated text keeps its last
        // quantity.
        for (auto m = std::sregex_iterator(s.begin(), s.end(), motivo); m != std::sregex_iterator(); ++m)
            ((*m).str(1) == "motivo" ? a.motivos : a.outras)[(*m).str(2)] = (*m).str(3);
        out.push_back(a);
    }
    return out;
}

std::map<std::string, std::string> cabecalhoDoRelatorio(const std::string& html) {
    static const std::regex linha("<tr id=\"(origem|destino|opcoes|parametros)\"><th>[^<]*</th><td>(.*?)</td></tr>");
    static const std::regex marca("<[^>]*>");
    std::map<std::string, std::string> out;
    static const std::regex brancos("\\s+");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), linha); it != std::sregex_iterator(); ++it) {
        // Tags become spaces before blanks are collapsed, so "a<br/>b" reads "a b" and not "ab".
        std::string texto = std::regex_replace(std::regex_replace((*it).str(2), marca, " "), brancos, " ");
        while (!texto.empty() && texto.front() == ' ') texto.erase(0, 1);
        while (!texto.empty() && texto.back() == ' ') texto.pop_back();
        out[(*it).str(1)] = texto;
    }
    return out;
}

std::map<std::string, std::map<std::string, std::string>> criadasDoRelatorio(const std::string& html) {
    static const std::regex linha(
        "<tr class=\"criada\"><td class=\"area\">(.*?)</td><td class=\"tabela\">(.*?)</td><td class=\"n linhas\">(.*?)</td></tr>");
    std::map<std::string, std::map<std::string, std::string>> out;
    // Keyed by area, then table; a repeated pair keeps the last row's count.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), linha); it != std::sregex_iterator(); ++it)
        out[(*it).str(1)][(*it).str(2)] = (*it).str(3);
    return out;
}

std::vector<std::pair<std::string, std::string>> entradasDoLog(const std::vector<std::string>& bloco) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string prefixo = "Funcionalidade: ";
    // Pairs a heading with the line after it. The bound drops a heading on the last line, which
    // has no result, and also copes with an empty block.
    for (std::size_t i = 0; i + 1 < bloco.size(); ++i)
        if (bloco[i].rfind(prefixo, 0) == 0) out.emplace_back(bloco[i].substr(prefixo.size()), bloco[i + 1]);
    return out;
}

}  // namespace rd::test
