/*
 * Reads source rows in blocks and answers key lookups on the target a block at a time.
 * AbrirComAviso opens and counts the cursor, PercorrerBlocos walks it, and BuscaEmBloco holds the
 * answers for the keys last given to antecipar.
 */
#include "migration/catalogue/Leitura.h"

#include "migration/engine/TextosNormalizados.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

namespace rd {

// Each ResultSet is gone once bloco returns, so bloco must copy what it keeps.
void PercorrerBlocos(SourceCursor& cursor, const std::function<void(const ResultSet&)>& bloco) {
    for (;;) {
        const ResultSet rs = cursor.fetch(kBlocoOrigem);
        if (rs.empty()) return;
        bloco(rs);
    }
}

OrigemAberta AbrirComAviso(Context& ctx, const std::string& sql) {
    ctx.ui.MostrarAviso("Carregando dados...");
    try {
        SourceCursor cursor = ctx.source.open(sql);
        const long long linhas = cursor.count();
        ctx.ui.FecharAviso();
        return {std::move(cursor), linhas};
    } catch (...) {
        // The notice has to close on failure too, whether open or count threw.
        ctx.ui.FecharAviso();
        throw;
    }
}

void ConfirmarAberta(Context& ctx) {
    if (!ctx.target.autoCommit()) ctx.target.commit();
}

// Forgets the previous block even when there are no new keys. If the query repeats a key, emplace
// keeps its first row.
void BuscaEmBloco::antecipar(Context& ctx, const std::set<std::string>& chaves) {
    perguntadas_ = chaves;
    respostas_.clear();
    if (chaves.empty()) return;
    const ResultSet rs = ctx.target.query(
        porChaves_, {{"CHAVES", TextosNormalizados::arrayLiteral({chaves.begin(), chaves.end()})}});
    for (const Row r : rs) respostas_.emplace(r.at(0).asText(), r.at(1));
}

Value BuscaEmBloco::buscar(Context& ctx, const std::string& chave) {
    if (perguntadas_.count(chave)) {
        // Asked for but unanswered means no row: NULL, without another query.
        const auto it = respostas_.find(chave);
        return it == respostas_.end() ? Value() : it->second;
    }
    // A key not announced is looked up alone and remembered, so a repeat costs nothing.
    const Value v = sozinha_(ctx, chave);
    perguntadas_.insert(chave);
    respostas_.emplace(chave, v);
    return v;
}

}  // namespace rd
