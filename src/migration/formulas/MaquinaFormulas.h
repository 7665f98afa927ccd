#pragma once

#include "migration/engine/Context.h"

#include <string>

namespace rd {

// What one kind of standard formula brings to the shared machine (group
// check, header phase, item phase): its source statements and the few
// points where it differs from the plain formulas.
struct VarianteFormulas {
    // Headers, in the order of the formula (or product) code.
    const char* dadosFormula;
    // CDFRM and CDPRIN of the ingredients of every formula, in the order of
    // the headers, so the two are walked side by side instead of asking the
    // source once per formula.
    const char* ingredientesFormulas;
    // The ingredient codes of one formula (:VMI_PARCDFRM), for when the
    // stream above fails: each formula's own read then fails, or not, as
    // its turn comes, after the headers before it were written.
    const char* ingredientesDeUma;
    // Every item row, in formula order.
    const char* dadosItens;

    std::string tituloProgresso;
    std::string nomeLog;
    std::string textoErro;  // with its own "\r" before the failure's text

    // The official and combined formulas: headers numbered after the highest
    // code, the formula unit by the ingredient table, a real base volume,
    // items given to the header their source product received, and no "GTS"
    // row in the ingredient unit table.
    bool oficinal = false;

    // The restart: sequence, and the table and column of the highest code
    // (as each migration spells them, for its error message).
    std::string sequencia;
    std::string tabelaMaior;
    std::string colunaMaior;
    // The name its records of what was migrated go under.
    std::string area;
};

void MigrarFormulas(Context& ctx, const VarianteFormulas& variante);

}  // namespace rd
