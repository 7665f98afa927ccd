/*
 * Reads source rows in blocks and answers per-row questions about the target from memory where it
 * can. An area opens a cursor under the banner, walks it with PercorrerBlocos and, before handling
 * a block's rows, may call the antecipar steps for that block. CodigosExistentes loads its codes
 * once, while BuscaEmBloco replaces its answers with each block.
 */
#include "migration/engine/LeituraOrigem.h"

#include "migration/engine/TextosNormalizados.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <exception>

namespace rd {

void PercorrerBlocos(SourceCursor& cursor, const std::function<void(const ResultSet&)>& bloco) {
    for (;;) {
        // The empty block is the end mark: with full blocks, 1200 rows arrive as 500, 500 and 200,
        // then an empty fetch returns.
        const ResultSet rs = cursor.fetch(kBlocoOrigem);
        if (rs.empty()) return;
        bloco(rs);
    }
}

AvisoCarregando::AvisoCarregando(Context& ctx) : ctx(ctx) { ctx.ui.MostrarAviso("Carregando dados..."); }

AvisoCarregando::~AvisoCarregando() { ctx.ui.FecharAviso(); }

OrigemAberta AbrirComAviso(Context& ctx, const std::string& sql, const Params& params) {
    const AvisoCarregando aviso(ctx);
    SourceCursor cursor = ctx.source.open(sql, params);
    // Counted before the cursor is moved into the result.
    const long long linhas = cursor.count();
    return {std::move(cursor), linhas};
}

SourceCursor AbrirDados(Context& ctx, const std::string& sql, const Params& params) {
    const AvisoCarregando aviso(ctx);
    return ctx.source.open(sql, params);
}

void AnteciparTextos(Context& ctx, const std::vector<std::string>& textos) {
    // A refused write sent before belongs to its row, not to the cleaning.
    ctx.target.sync();
    try {
        ctx.textos.antecipar(ctx.target, textos, 0);
    } catch (const std::exception&) {
        // Drops whatever was stored before the failure.
        ctx.textos.limpar();
    }
}

bool CodigosExistentes::contem(Context& ctx, long long codigo) {
    if (!carregado_) {
        ResultSet rs = ctx.target.query(select_);
        for (Row r : rs)
            if (!r.at(0).isNull()) codigos_.insert(r.at(0).asInt());
        // Set only after the whole read, so a failed query is tried again at the next call.
        carregado_ = true;
    }
    return codigos_.count(codigo) != 0;
}

void ConfirmarAberta(Context& ctx) {
    if (!ctx.target.autoCommit()) ctx.target.commit();
}

void BuscaEmBloco::antecipar(Context& ctx, const std::set<std::string>& chaves) {
    perguntadas_ = chaves;
    respostas_.clear();
    if (chaves.empty()) return;
    const ResultSet rs = ctx.target.query(
        porChaves_, {{"CHAVES", TextosNormalizados::arrayLiteral({chaves.begin(), chaves.end()})}});
    for (const Row r : rs) respostas_.emplace(r.at(0).asText(), r.at(1));
}

Value BuscaEmBloco::buscar(Context& ctx, const std::string& chave) {
    // A key already asked but without an answer is a known miss and gives NULL without another
    // query.
    if (perguntadas_.count(chave)) {
        const auto it = respostas_.find(chave);
        return it == respostas_.end() ? Value() : it->second;
    }
    const Value v = sozinha_(ctx, chave);
    // A NULL answer is remembered too, until the next antecipar. If `sozinha_` throws, nothing is
    // recorded and the key can be asked again.
    perguntadas_.insert(chave);
    respostas_.emplace(chave, v);
    return v;
}

}  // namespace rd
