#pragma once

#include "migration/engine/Context.h"
#include "data/Params.h"
#include "data/ResultSet.h"
#include "data/SourceConnection.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

namespace rd {

// How the areas read their source and write their rows: the source walked
// in blocks, so that what a block needs from the target (its
// texts cleaned, its codes looked up) is asked in one statement per block,
// and the rows sent without waiting for each answer.

inline constexpr std::size_t kBlocoOrigem = 500;

// Each block of the cursor's rows, in order, until the end.
void PercorrerBlocos(SourceCursor& cursor, const std::function<void(const ResultSet&)>& bloco);

// The banner "Carregando dados..." while the source statements are opened
// (and counted); closed whatever happens, so a refusal does not leave it on
// screen.
struct AvisoCarregando {
    explicit AvisoCarregando(Context& ctx);
    ~AvisoCarregando();
    AvisoCarregando(const AvisoCarregando&) = delete;
    AvisoCarregando& operator=(const AvisoCarregando&) = delete;
    Context& ctx;
};

// Opens a source statement under AvisoCarregando; the row count is taken
// under it too.
struct OrigemAberta {
    SourceCursor cursor;
    long long linhas;
};
OrigemAberta AbrirComAviso(Context& ctx, const std::string& sql, const Params& params = {});
// The same without the count, for areas that count later.
SourceCursor AbrirDados(Context& ctx, const std::string& sql, const Params& params = {});

// Has the server clean a block's texts in one statement, so that the rows'
// NormalizarTexto and NormalizarTextoLinha answer from memory. Should that
// statement fail, every text is asked on its own again, so the failure
// happens at the row that asks for the offending text, as it always did.
void AnteciparTextos(Context& ctx, const std::vector<std::string>& textos);

// The codes a target table holds, read the first time one is asked for (so a
// missing table fails where the row-by-row check failed) and kept true as the
// area inserts. Only this run writes these tables while an area runs.
class CodigosExistentes {
public:
    // `select` gives the codes in its first column.
    explicit CodigosExistentes(const char* select) : select_(select) {}

    bool contem(Context& ctx, long long codigo);
    void inserido(long long codigo) { codigos_.insert(codigo); }

private:
    const char* select_;
    bool carregado_ = false;
    std::unordered_set<long long> codigos_;
};

// ConfirmarTransacao while the explicit transaction is open. Once it is
// committed every row commits on its own, and asking again would only make
// the walk wait for the rows sent.
void ConfirmarAberta(Context& ctx);

// A lookup by text key whose answers for a whole block come in one
// statement. A key not anticipated is still asked on its own, so a miss
// costs speed, never the answer. The answers are the server's, per block:
// tables another program may change stay read from the target.
class BuscaEmBloco {
public:
    using Sozinha = std::function<Value(Context&, const std::string&)>;
    // `porChaves`: the key and its answer for every key in :CHAVES (a text
    // array); of two rows with one key the first read wins. `sozinha`: the
    // answer for one key, asked on its own (NULL for none).
    BuscaEmBloco(std::string porChaves, Sozinha sozinha)
        : porChaves_(std::move(porChaves)), sozinha_(std::move(sozinha)) {}

    // Replaces the previous block's answers.
    void antecipar(Context& ctx, const std::set<std::string>& chaves);
    // NULL when the target has no row for the key.
    Value buscar(Context& ctx, const std::string& chave);

private:
    std::string porChaves_;
    Sozinha sozinha_;
    std::set<std::string> perguntadas_;
    std::map<std::string, Value> respostas_;
};

}  // namespace rd
