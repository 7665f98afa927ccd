#pragma once

#include "migration/engine/Context.h"
#include "data/Value.h"

#include <unordered_map>

namespace rd::correcoes {

// A migrated product as the target keys it.
struct ProdutoDestino {
    long long grupo = 0;
    long long codigo = 0;
};

// qu_BuscaProduto2: the target product of a source code, matched on the
// product code alone; of two groups holding the code, the row the server
// gives first. Read once per pass, the first time a code is asked for:
// these passes change no product key, and nothing else writes products
// while they run.
class BuscaProduto2 {
public:
    // nullptr when no target product has the code (a NULL code has none).
    const ProdutoDestino* buscar(Context& ctx, const Value& codigo);

private:
    bool carregado_ = false;
    std::unordered_map<long long, ProdutoDestino> produtos_;
};

}  // namespace rd::correcoes
