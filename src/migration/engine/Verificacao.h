#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rd {

class SourceConnection;
class TargetConnection;
class Options;
namespace requisitos {
struct Area;
}

// One thing that would stop or spoil a checked option.
struct Problema {
    std::string opcao;  // the option's caption
    std::string texto;
};

// The pre-flight check: for each checked option of the run table, in run
// order, what its areas need from the source, the target and the page.
// Reads only: source statements are prepared and never run, the target is
// read from its catalogue.
std::vector<Problema> Verificar(SourceConnection& source, TargetConnection& target, const Options& options);

// The same with the declarations looked up elsewhere (nullptr: none).
using Declaracoes = std::function<const requisitos::Area*(const std::string& rotina)>;
std::vector<Problema> Verificar(SourceConnection& source, TargetConnection& target, const Options& options,
                                const Declaracoes& declaracoes);

// One line per problem, or "Nenhum problema encontrado".
std::string DescreverProblemas(const std::vector<Problema>& problemas);

}  // namespace rd
