#pragma once

// The report page as a test reads it: checked for balanced tags and escaped
// text, and its area rows taken apart into their figures.

#include <map>
#include <string>
#include <vector>

namespace rd::test {

struct AreaLida {
    std::string nome, lidas, gravadas, ignoradas, falha, classe;
    std::map<std::string, std::string> motivos;  // reason or figure -> count, as shown
};

// Empty when every tag is closed in order, void tags are self-closed, and
// no text holds a bare '&'; otherwise what is wrong.
std::string problemasHtml(const std::string& html);
std::vector<AreaLida> areasDoRelatorio(const std::string& html);
// The log entries of a block: name -> text.
std::vector<std::pair<std::string, std::string>> entradasDoLog(const std::vector<std::string>& bloco);

}  // namespace rd::test
