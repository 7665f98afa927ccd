/*
 * Holds one target row as two parallel vectors, columns and values, and builds the matching
 * insert. Values go in by column name, and params hands them out in the order and under the names
 * the statement uses.
 */
#include "LinhaDestino.h"

#include "../data/Text.h"

#include <stdexcept>

namespace rd {

// The value vector is sized from the member colunas_, not from the moved parameter, so colunas_
// must stay declared before valores_.
LinhaDestino::LinhaDestino(std::string tabela, std::vector<ColunaDestino> colunas)
    : colunas_(std::move(colunas)), valores_(colunas_.size()) {
    std::string nomes, marcas;
    for (const ColunaDestino& c : colunas_) {
        if (!nomes.empty()) {
            nomes += ", ";
            marcas += ", ";
        }
        nomes += c.nome;
        marcas += ":";
        marcas += c.nome;
    }
    sql_ = "INSERT INTO " + tabela + " (" + nomes + ")\nVALUES (" + marcas + ")";
}

// Resets the values only; columns and statement remain for the next row.
void LinhaDestino::limpar() {
    for (Value& v : valores_) v = Value();
}

std::size_t LinhaDestino::indice(const std::string& coluna) const {
    const std::string procurada = text::upper(coluna);
    for (std::size_t i = 0; i < colunas_.size(); ++i)
        if (text::upper(colunas_[i].nome) == procurada) return i;
    throw std::logic_error("coluna desconhecida: " + coluna);
}

// Only text is cut: width 2 turns 'ABC' into 'AB', while a number passes whole.
void LinhaDestino::set(const std::string& coluna, Value valor) {
    const std::size_t i = indice(coluna);
    if (colunas_[i].largura > 0 && valor.type() == ValueType::Text)
        valor = Value(text::left(valor.asText(), colunas_[i].largura));
    valores_[i] = std::move(valor);
}

const Value& LinhaDestino::get(const std::string& coluna) const { return valores_[indice(coluna)]; }

// Unset columns are bound as NULL.
Params LinhaDestino::params() const {
    Params p;
    for (std::size_t i = 0; i < colunas_.size(); ++i) p.set(colunas_[i].nome, valores_[i]);
    return p;
}

}  // namespace rd
