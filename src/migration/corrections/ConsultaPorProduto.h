#pragma once

#include "migration/engine/Context.h"
#include "data/ResultSet.h"
#include "data/Value.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace rd::correcoes {

// A source statement the passes open once per product, answered for a
// whole block of products in one statement. Should that statement fail,
// each product is asked on its own again, so a failure happens at the
// product whose rows cause it, as it always did.
class ConsultaPorProduto {
public:
    // `umProduto`: the statement of one product, parameter VMI_PARCDPRO.
    // `varios`: the same statement for the products of a list such as
    // "(:C0, :C1)", giving the product in column `colunaProduto` and each
    // product's rows in the order the statement of one product gives them.
    ConsultaPorProduto(std::string umProduto, std::function<std::string(const std::string& lista)> varios,
                       std::string colunaProduto)
        : umProduto_(std::move(umProduto)), varios_(std::move(varios)), coluna_(std::move(colunaProduto)) {}

    // Replaces the previous block's answers.
    void antecipar(Context& ctx, const std::set<long long>& produtos);
    // The rows of one product, from the block or asked for now.
    ResultSet linhas(Context& ctx, const Value& produto);

private:
    std::string umProduto_;
    std::function<std::string(const std::string&)> varios_;
    std::string coluna_;
    std::set<long long> perguntados_;
    std::map<long long, ResultSet> respostas_;
};

}  // namespace rd::correcoes
