/*
 * Adds a unit the target lacks and records its symbol, so later calls find it without another
 * insert.
 */
#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"
#include "data/Text.h"

namespace rd::vendas {

void Unidades::BuscarOuCriarUnidade(Context& ctx, const std::string& sigla) {
    if (existe(ctx, sigla)) return;
    // "KG" is stored as symbol "kg" with "KG" as its description.
    const std::string gravada = text::lower(sigla);
    ctx.target.send("insert into UNIDADE (SIGLAUNIDADE, DESCRICAOUNIDADE, TIPOUNIDADE) values (:SIGLA, :DESCRICAO, 0)",
                    {{"SIGLA", gravada}, {"DESCRICAO", sigla}});
    siglas_.inserida(gravada);
    ctx.registro.criada("unidades");
}

}  // namespace rd::vendas
