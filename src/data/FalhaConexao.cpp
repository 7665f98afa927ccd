/*
 * Composes one line naming the side, host, database and port of a failed connection, with the
 * server's trimmed message beneath.
 */
#include "data/FalhaConexao.h"

#include "data/Text.h"

namespace rd {

std::string DescreverFalhaConexao(LadoConexao lado, const ConnectionSettings& onde, const std::string& mensagem) {
    std::string texto = lado == LadoConexao::Origem ? "Origem" : "Destino";
    texto += ": host " + (onde.host.empty() ? std::string("(local)") : onde.host) + ", banco " + onde.database +
             ", porta " + (onde.port > 0 ? std::to_string(onde.port) : std::string("padrão"));
    // A message of blanks alone adds no second line.
    const std::string m = text::trim(mensagem);
    if (!m.empty()) texto += "\r" + m;
    return texto;
}

}  // namespace rd
