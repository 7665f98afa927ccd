#pragma once

#include "migration/engine/Context.h"

#include <optional>
#include <set>
#include <string>

namespace rd {

// The CAS numbers given out since the last batch commit. The target table
// holds those written before; together they keep a CAS number on one
// product only. The table's numbers are read once, at the first question,
// and kept true with gravada(): only this run writes products meanwhile.
class ListaCas {
public:
    // False when a product of the target or of this batch has the number;
    // otherwise records it and returns true.
    bool CodigoCasDisponivel(Context& ctx, const std::string& cas);
    // A product was written with the number.
    void gravada(const std::string& cas) {
        if (naTabela_) naTabela_->insert(cas);
    }
    void limpar() { numeros_.clear(); }
    bool contem(const std::string& cas) const { return numeros_.count(cas) > 0; }

private:
    std::set<std::string> numeros_;
    std::optional<std::set<std::string>> naTabela_;
};

}  // namespace rd
