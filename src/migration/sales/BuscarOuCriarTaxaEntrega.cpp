/*
 * Checks a delivery fee code against TAXAENTREGA, querying the target only the first time that
 * code comes up; conhecidas_ lets later calls with it return at once.
 */
#include "migration/sales/BuscasVenda.h"

#include "data/TargetConnection.h"

namespace rd::vendas {

void TaxasEntrega::BuscarOuCriarTaxaEntrega(Context& ctx, long long codigo) {
    if (conhecidas_.count(codigo)) return;
    if (ctx.target.query("select * from TAXAENTREGA where CODIGOTAXAENTREGA = :CODIGO", {{"CODIGO", codigo}}).empty()) {
        ctx.target.send("insert into TAXAENTREGA (CODIGOTAXAENTREGA, DESCRICAOTAXAENTREGA, VALORTAXAENTREGA) "
                        "values (1, 'IMPLANTACAO', 0)");
        ctx.registro.criada("taxas de entrega");
    }
    conhecidas_.insert(codigo);
}

}  // namespace rd::vendas
