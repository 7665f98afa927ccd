#include "migration/engine/Migrations.h"
#include "migration/catalogue/ConsultasOrigem.h"

#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <set>
#include <string>
#include <utility>

namespace rd {
namespace {

// Bar codes of another source layout; the target group is the source group plus 10.
const char* const kDadosCodigoBarra =
    "/* qu_DadosCodigoBarra */\n"
    "select cast((pr.cod_grupo + 10) as numeric) as codigogrupo,\n"
    "cast(cb.cod_reduzido as numeric) as codigoproduto,\n"
    "cast(cb.cod_barra as varchar(14)) as codigobarra\n"
    "from cadcdbar cb, cadprodu pr\n"
    "where pr.cod_reduzido = cb.cod_reduzido\n"
    "and pr.cod_grupo in (1,2,3,6,8,14,18,19,20,21,22,23,25,28,29,31,33,34,35,36,38,40,41,42,44,45,47)";

const ColumnMap<Row> kCodigoBarra("data.produtocodigobarra", {
    {"codigogrupo", [](const Row& r) { return r["codigogrupo"]; }},
    {"codigoproduto", [](const Row& r) { return r["codigoproduto"]; }},
    {"codigobarra", 14, [](const Row& r) { return r["codigobarra"]; }},
    {"idprodutocodigobarra", ServerValue{"NEXTVAL('data.proximo_produtocodigobarra')"}},
});

// The products by code, read once: only this run writes products while
// the area runs. A product counts when neither of its codes is 0.
std::set<std::pair<long long, long long>> produtosExistentes(Context& ctx) {
    std::set<std::pair<long long, long long>> produtos;
    for (const Row r : ctx.target.query("select codigogrupo, codigoproduto from data.produto "
                                        "where codigogrupo <> 0 and codigoproduto <> 0"))
        produtos.emplace(r.at(0).asInt(), r.at(1).asInt());
    return produtos;
}

}  // namespace

void MigrarCodigosBarras(Context& ctx) {
    // A failure is rolled back: what the open transaction holds then is the
    // refused statement alone, and the connection must not stay in it.
    runGuarded(ctx, "Migrar Códigos Barras", "ERRO AO IMPORTAR CODIGO BARRA !\r", [&] {
        ctx.target.startTransaction();
        SourceCursor origem = ctx.source.open(kDadosCodigoBarra);
        const std::string encontrados = std::to_string(origem.count());
        ctx.ui.IniciarProgresso("Migrar Códigos Barras", encontrados);
        const auto produtos = produtosExistentes(ctx);
        long long lidos = 0;

        PercorrerBlocos(origem, [&](const ResultSet& bloco) {
            for (const Row r : bloco) {
                if (produtos.count({r["codigogrupo"].asInt(), r["codigoproduto"].asInt()})) {
                    ctx.target.send(kCodigoBarra.insert(), kCodigoBarra.params(r));
                    ConfirmarAberta(ctx);
                    ctx.registro.gravada();
                } else {
                    ctx.registro.ignorada("sem produto no Solenne");
                }
                ++lidos;
                ctx.ui.AvancarProgresso(lidos);
            }
        });

        ctx.target.commit();
        ctx.ui.FinalizarProgresso();
        ctx.log.GravarLog("Migrar Códigos Barras",
                          "Códigos Barras Encontrados: " + encontrados + " | Gravados: " + std::to_string(lidos));
    });
}

const char* sqlDadosCodigoBarra() { return kDadosCodigoBarra; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaCodigoBarra() { return kCodigoBarra.tabela(); }

}  // namespace rd
