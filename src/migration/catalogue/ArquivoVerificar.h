#pragma once

#include <fstream>
#include <string>

namespace rd {

// VERIFICAR.TXT in the working directory: the products that carry a
// dilution factor, for the person to review. Created empty (an existing
// file is overwritten); Windows-1252 text with CR LF line ends, as Notepad
// reads it. Closed when the object goes.
class ArquivoVerificar {
public:
    static std::string fileName() { return "VERIFICAR.TXT"; }

    // Throws std::runtime_error when the file cannot be created.
    explicit ArquivoVerificar(const std::string& path = fileName());

    // "Produto : 3-7 ALFA Fator de correcao: 2,5"
    static std::string linha(long long grupo, long long produto, const std::string& descricao, double diluicao);
    void escrever(long long grupo, long long produto, const std::string& descricao, double diluicao);

private:
    std::ofstream out_;
};

}  // namespace rd
