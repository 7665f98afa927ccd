/*
 * Adds a payment or other method by description when METODO lacks it, checking a set read once
 * from the table.
 */
#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"
#include "data/Text.h"

namespace rd::vendas {

void Metodos::carregar(Context& ctx) {
    if (descricoes_) return;
    descricoes_.emplace();
    for (const Row r : ctx.target.query("select upper(DESCRICAOMETODO) from METODO")) descricoes_->insert(r.at(0).asText());
}

void Metodos::BuscarOuCriarMetodo(Context& ctx, const std::string& metodo) {
    carregar(ctx);
    // Upper-cased like the descriptions read, so "Pix" and "PIX" are one method and a single row
    // is written.
    const std::string descricao = text::upper(metodo);
    if (descricoes_->count(descricao)) return;
    ctx.target.send("insert into METODO (CODIGOMETODO, DESCRICAOMETODO) values ((SELECT NEXTVAL('data.PROXIMO_METODO')), "
                    ":DESCRICAO)",
                    {{"DESCRICAO", descricao}});
    descricoes_->insert(descricao);
    ctx.registro.criada("métodos");
}

}  // namespace rd::vendas
