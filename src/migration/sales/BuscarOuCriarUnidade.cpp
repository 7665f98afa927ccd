#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"
#include "data/Text.h"

namespace rd::vendas {

bool Unidades::existe(Context& ctx, const std::string& sigla) {
    if (!siglas_) {
        siglas_.emplace();
        for (const Row r : ctx.target.query("select SIGLAUNIDADE from UNIDADE")) siglas_->insert(r.at(0).asText());
    }
    return siglas_->count(sigla) != 0;
}

void Unidades::BuscarOuCriarUnidade(Context& ctx, const std::string& sigla) {
    if (existe(ctx, sigla)) return;
    const std::string gravada = text::lower(sigla);
    ctx.target.send("insert into UNIDADE (SIGLAUNIDADE, DESCRICAOUNIDADE, TIPOUNIDADE) values (:SIGLA, :DESCRICAO, 0)",
                    {{"SIGLA", gravada}, {"DESCRICAO", sigla}});
    siglas_->insert(gravada);
}

}  // namespace rd::vendas
