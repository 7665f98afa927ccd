#pragma once

// The report page as a test reads it: checked for balanced tags and escaped
// text, and its area rows taken apart into their figures.

#include <map>
#include <string>
#include <vector>

namespace rd::test {

struct AreaLida {
    std::string nome, lidas, gravadas, ignoradas, falha, classe;
    std::map<std::string, std::string> motivos;  // reason -> count, as shown
    std::map<std::string, std::string> outras;   // figure in another unit -> count
};

// Empty when every tag is closed in order, void tags are self-closed, and
// no text holds a bare '&'; otherwise what is wrong.
std::string problemasHtml(const std::string& html);
std::vector<AreaLida> areasDoRelatorio(const std::string& html);
// The page's header: "origem", "destino", "opcoes", "parametros" -> their text without tags.
std::map<std::string, std::string> cabecalhoDoRelatorio(const std::string& html);
// Rows created on the way: area -> table -> count.
std::map<std::string, std::map<std::string, std::string>> criadasDoRelatorio(const std::string& html);
// The log entries of a block: name -> text.
std::vector<std::pair<std::string, std::string>> entradasDoLog(const std::vector<std::string>& bloco);

}  // namespace rd::test
