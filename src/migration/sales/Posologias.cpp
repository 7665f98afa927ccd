/*
 * Finds the code of a dosage text in the target's POSOLOGIA table and inserts a row when the text
 * is new. The first lookup loads the table into a map along with its highest code; later ones rely
 * on that memory and the rows added here.
 */
#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"

namespace rd::vendas {

void Posologias::carregar(Context& ctx) {
    if (carregadas_) return;
    for (const Row r : ctx.target.query("select codigoposologia, descricaoposologia from posologia order by codigoposologia")) {
        const long long codigo = r.at(0).asInt();
        // Rows come in ascending code order and try_emplace keeps the first, so a text stored
        // under 3 and 8 resolves to 3.
        if (!r.at(1).isNull()) codigos_.try_emplace(r.at(1).asText(), codigo);
        if (codigo > maior_) maior_ = codigo;
    }
    carregadas_ = true;
}

long long Posologias::buscarOuCriar(Context& ctx, const std::string& descricao) {
    carregar(ctx);
    if (const auto it = codigos_.find(descricao); it != codigos_.end()) return it->second;
    const long long codigo = ++maior_;
    ctx.target.send("insert into POSOLOGIA (CODIGOPOSOLOGIA, DESCRICAOPOSOLOGIA, CAPSULASDIAPOSOLOGIA) "
                    "values (:CODIGOPOSOLOGIA, :DESCRICAOPOSOLOGIA, null)",
                    {{"CODIGOPOSOLOGIA", codigo}, {"DESCRICAOPOSOLOGIA", descricao}});
    codigos_.emplace(descricao, codigo);
    ctx.registro.criada("posologias");
    return codigo;
}

}  // namespace rd::vendas
