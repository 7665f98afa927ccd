/*
 * Fetches the source rows of a block of products with one statement and hands them out product by
 * product. antecipar is called first for each block; linhas then answers from memory, or asks the
 * source for a product the block did not cover.
 */
#include "migration/corrections/ConsultaPorProduto.h"

#include "data/Params.h"
#include "data/SourceConnection.h"

#include <exception>
#include <vector>

namespace rd::correcoes {

void ConsultaPorProduto::antecipar(Context& ctx, const std::set<long long>& produtos) {
    perguntados_.clear();
    respostas_.clear();
    if (produtos.empty()) return;
    std::string lista;
    std::vector<Value> valores;
    for (long long p : produtos) {
        // Codes 7 and 9 give "(:C0, :C1)"; the number is the value's position in valores.
        lista += (lista.empty() ? "(:C" : ", :C") + std::to_string(valores.size());
        valores.emplace_back(p);
    }
    lista += ")";
    ResultSet rs;
    try {
        rs = ctx.source.query(varios_(lista), Params::positional(std::move(valores)));
    } catch (const std::exception&) {
        return;
    }
    const int coluna = rs.columnIndex(coluna_);
    for (const Row r : rs) {
        auto [it, novo] = respostas_.try_emplace(r.at(coluna).asInt(), rs.columns());
        std::vector<Value> valores;
        for (std::size_t c = 0; c < rs.columns().size(); ++c) valores.push_back(r.at(c));
        it->second.addRow(std::move(valores));
    }
    // Set last: after a failed statement it stays empty, which sends linhas to the single-product
    // statement.
    perguntados_ = produtos;
}

ResultSet ConsultaPorProduto::linhas(Context& ctx, const Value& produto) {
    if (!produto.isNull() && perguntados_.count(produto.asInt())) {
        // A product that was asked for but has no rows gets an empty result, without a second
        // query.
        const auto it = respostas_.find(produto.asInt());
        return it == respostas_.end() ? ResultSet() : it->second;
    }
    return ctx.source.query(umProduto_, {{"VMI_PARCDPRO", produto}});
}

}  // namespace rd::correcoes
