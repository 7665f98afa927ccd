/*
 * Writes the review list of products with a dilution factor, one line per call, converted from
 * UTF-8 to Windows-1252 on the way out.
 */
#include "migration/catalogue/ArquivoVerificar.h"

#include "data/Text.h"
#include "data/Win1252.h"

#include <stdexcept>

namespace rd {

// Binary mode keeps Windows from adding a second CR to the written CR LF.
ArquivoVerificar::ArquivoVerificar(const std::string& path)
    : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw std::runtime_error("Não foi possível criar o arquivo " + path);
}

std::string ArquivoVerificar::linha(long long grupo, long long produto, const std::string& descricao,
                                    double diluicao) {
    return "Produto : " + std::to_string(grupo) + "-" + std::to_string(produto) + " " + descricao +
           " Fator de correcao: " + text::formatGeneral(diluicao);
}

void ArquivoVerificar::escrever(long long grupo, long long produto, const std::string& descricao,
                                double diluicao) {
    out_ << win1252::fromUtf8(linha(grupo, produto, descricao, diluicao)) << "\r\n";
    // Flushing each line makes a full disk show up at the product concerned, not at closing.
    out_.flush();
    if (!out_) throw std::runtime_error("Não foi possível gravar o arquivo " + fileName());
}

}  // namespace rd
