/*
 * Makes sure a doctor code exists before a sale refers to it, inserting code and name if it is
 * unknown; a doctor already there keeps its name.
 */
#include "migration/sales/BuscasVenda.h"

#include "migration/engine/ValueRules.h"
#include "data/TargetConnection.h"

namespace rd::vendas {

long long Medicos::BuscarOuCriarMedico(Context& ctx, long long codigo, const Value& nome) {
    if (codigos_.contem(ctx, codigo)) return codigo;
    // The source name is longer than the column.
    ctx.target.send("insert into data.medico (codigomedico, nomemedico) values (:parcodigomedico, :parnomemedico)",
                    {{"parcodigomedico", codigo}, {"parnomemedico", rules::asRead(nome, 50)}});
    ConfirmarAberta(ctx);
    // Without this the next sale of the same doctor would insert it again.
    codigos_.inserido(codigo);
    ctx.registro.criada("médicos");
    criou_ = true;
    return codigo;
}

}  // namespace rd::vendas
