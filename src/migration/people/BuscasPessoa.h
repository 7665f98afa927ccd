#pragma once

#include "migration/engine/Context.h"
#include "data/Params.h"
#include "data/SourceConnection.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace rd {

// What the people migrations share: the codes they look up, how they read the
// source, and the texts they have the server clean.

// Source rows are walked in blocks of this size; the texts of a block are
// cleaned together.
inline constexpr std::size_t kBlocoPessoas = 500;

// The codes a target table holds, read the first time one is asked for (so a
// missing table fails where the row-by-row check failed) and kept true as the
// area inserts. Only this run writes these tables while an area runs.
class CodigosExistentes {
public:
    // `select` gives the codes in its first column.
    explicit CodigosExistentes(const char* select) : select_(select) {}

    bool contem(Context& ctx, long long codigo);
    void inserido(long long codigo) { codigos_.insert(codigo); }
    // False until the codes were read: asking then waits for the server.
    bool carregado() const { return carregado_; }

private:
    const char* select_;
    bool carregado_ = false;
    std::unordered_set<long long> codigos_;
};

// The codes of CLIENTE, as qu_BuscaCliente finds them.
CodigosExistentes CodigosClientes();

// Opens a source statement as a cursor under the banner "Carregando dados...",
// which closes also when the source refuses the statement.
SourceCursor AbrirDados(Context& ctx, const std::string& sql, const Params& params = {});

// Has the server clean a block's texts in one statement, so that the rows'
// NormalizarTexto and NormalizarTextoLinha answer from memory. Should that
// statement fail, every text is asked on its own again, so the failure
// happens at the row that asks for the offending text, as it always did.
void AnteciparTextos(Context& ctx, const std::vector<std::string>& textos);

}  // namespace rd
