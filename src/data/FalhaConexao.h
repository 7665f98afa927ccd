#pragma once

#include "data/ConnectionSettings.h"

#include <string>

namespace rd {

enum class LadoConexao { Origem, Destino };

// Which side could not be reached and where it was looked for, then the
// server's own words on the next line (a message box's "\r"):
//   Origem: host 127.0.0.1, banco /dados/loja.fdb, porta 3050
//   <message>
// The password is never part of it.
std::string DescreverFalhaConexao(LadoConexao lado, const ConnectionSettings& onde, const std::string& mensagem);

}  // namespace rd
