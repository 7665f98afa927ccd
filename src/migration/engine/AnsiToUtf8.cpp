/*
 * Leaves the whole decision to win1252::utf8OrWin1252 and keeps no state.
 */
#include "migration/engine/AnsiToUtf8.h"

#include "data/Win1252.h"

namespace rd {

std::string AnsiToUtf8(const std::string& texto) {
    return win1252::utf8OrWin1252(texto);
}

}  // namespace rd
