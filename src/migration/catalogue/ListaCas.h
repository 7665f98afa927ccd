#pragma once

#include "migration/engine/Context.h"

#include <set>
#include <string>

namespace rd {

// The CAS numbers given out since the last batch commit. The target table
// holds those committed before; together they keep a CAS number on one
// product only.
class ListaCas {
public:
    // False when a product of the target or of this batch has the number;
    // otherwise records it and returns true.
    bool CodigoCasDisponivel(Context& ctx, const std::string& cas);
    void limpar() { numeros_.clear(); }
    bool contem(const std::string& cas) const { return numeros_.count(cas) > 0; }

private:
    std::set<std::string> numeros_;
};

}  // namespace rd
