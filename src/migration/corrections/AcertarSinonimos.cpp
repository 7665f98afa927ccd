/*
 * Copies the synonyms of the source products into the target's SINONIMO table, under the group and
 * code of the product they belong to. Source products are walked in blocks: the block's synonyms
 * are fetched together, matched to target products and filtered against those already recognised,
 * then recorded and finally inserted. Choosing and writing are separate loops, so the records of a
 * block precede its rows. The commit, the log line and the import mark follow once all blocks are
 * through.
 */
#include "migration/engine/Migrations.h"

#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/corrections/BuscaProduto2.h"
#include "migration/corrections/ConsultaPorProduto.h"
#include "migration/corrections/ConsultasOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <deque>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace rd {
namespace {

// The condition is joined in as text, so it should carry parameter names and not values. Both
// forms share the aliases, which kSinonimo and the PRO_ID grouping read by name.
std::string buscaSinonimo(const std::string& condicao) {
    return "/* qu_BuscaSinonimo */\n"
           "SELECT\n"
           "  cast(CD_SINONIMO as integer) as PRO_PRO_ID,\n"
           "  cast(CD_PRODUTO as integer) as PRO_ID,\n"
           "  cast(DS_SINONIMO as varchar(50)) as DESCR,\n"
           "  coalesce(FT_EQUIVALENCIA, 1) as FT_EQUIVALENCIA\n"
           "FROM T_MATERIA_PRIMA_SINONIMO\n"
           "WHERE CD_PRODUTO " + condicao;
}

// Holds the product by reference, so it must not outlive the Escrita it is made from; it is built
// just for one params() call.
struct Sinonimo {
    const correcoes::ProdutoDestino& produto;
    Row src;
};

// The columns the pass does not name take the target's defaults.
const ColumnMap<Sinonimo> kSinonimo("SINONIMO", {
    {"codigogrupo", [](const Sinonimo& s) { return Value(s.produto.grupo); }},
    {"codigoproduto", [](const Sinonimo& s) { return Value(s.produto.codigo); }},
    {"codigosinonimo", [](const Sinonimo& s) { return s.src["PRO_PRO_ID"]; }},
    {"descricaosinonimo", 50, [](const Sinonimo& s) { return rules::cut(s.src["DESCR"], 50); }},
    {"descricaorotulosinonimo", 50, [](const Sinonimo& s) { return rules::cut(s.src["DESCR"], 50); }},
    {"fatorequivalenciasinonimo",
     [](const Sinonimo& s) { return s.src["FT_EQUIVALENCIA"].isNull() ? Value(1) : s.src["FT_EQUIVALENCIA"]; }},
});

}  // namespace

// With the list "(:C0, :C1)" the filter becomes "WHERE CD_PRODUTO in (:C0, :C1)".
std::string sqlSinonimosDe(const std::string& lista) { return buscaSinonimo("in " + lista); }
std::string sqlSinonimos() { return buscaSinonimo("= :VMI_PARCDPRO"); }

void AcertarSinonimos(Context& ctx) {
    runGuarded(
        ctx, "Acerta Sinonimos", "Erro ao acerta sinonimos!\r",
        [&] {
            OrigemAberta origem = AbrirComAviso(ctx, ProdutoOrigem::sqlDadosProduto());
            const std::string encontrados = std::to_string(origem.linhas);
            ctx.ui.IniciarProgresso("Acertar Sinonimos", encontrados);

            // Declared outside the block callback so that the target products, read once, serve
            // the whole pass.
            correcoes::BuscaProduto2 produtos;
            correcoes::ConsultaPorProduto sinonimos(sqlSinonimos(), sqlSinonimosDe, "PRO_ID");
            long long lidos = 0, gravados = 0;
            Reconhecimento ja(ctx, "Sinonimo", "SINONIMO", "CODIGOSINONIMO::text");
            PercorrerBlocos(origem.cursor, [&](const ResultSet& bloco) {
                // Every source product asks for its synonyms, found in the target or not.
                std::set<long long> codigos;
                // The set drops repeated codes, and a NULL code is left out because it cannot be
                // asked for as a number.
                for (const Row r : bloco)
                    if (!r["CDPRO"].isNull()) codigos.insert(r["CDPRO"].asInt());
                sinonimos.antecipar(ctx, codigos);

                // The block's synonyms are chosen first, so that their records
                // go in one row ahead of them; a product whose lookup fails
                // ends the choice, those before it are written and the
                // failure stands.
                struct Escrita {
                    correcoes::ProdutoDestino d;
                    Row s;
                };
                // A deque keeps references to its elements valid as it grows at the end, and it
                // holds the result sets until the rows taken from them are written.
                std::deque<ResultSet> lidas;
                std::vector<std::vector<Escrita>> porProduto;
                std::vector<std::pair<std::string, std::string>> registros;
                std::exception_ptr falha;
                for (const Row r : bloco) {
                    try {
                        const Value cdpro = r["CDPRO"];
                        // Read before the target lookup, so that the synonyms of a product not
                        // found there can still be counted as ignored.
                        const ResultSet& linhas = lidas.emplace_back(sinonimos.linhas(ctx, cdpro));
                        std::vector<Escrita> escritas;
                        if (const correcoes::ProdutoDestino* d = produtos.buscar(ctx, cdpro)) {
                            for (const Row s : linhas) {
                                const std::string chave = s["PRO_PRO_ID"].asText();
                                if (ja.reconhecida(chave)) continue;
                                escritas.push_back({*d, s});
                                // Source and target key are the same text, since codigosinonimo
                                // takes PRO_PRO_ID unchanged.
                                registros.emplace_back(chave, chave);
                            }
                        } else if (!linhas.empty()) {
                            // Counts synonyms, not products: a product with three adds 3.
                            ctx.registro.ignorada("sem produto no Solenne", static_cast<long long>(linhas.rowCount()));
                        }
                        // Pushed even when empty, so that a product with nothing to write still
                        // moves the progress on.
                        porProduto.push_back(std::move(escritas));
                    } catch (...) {
                        falha = std::current_exception();
                        break;
                    }
                }
                ja.registrarBloco(registros);
                for (const std::vector<Escrita>& escritas : porProduto) {
                    for (const Escrita& e : escritas) {
                        ctx.target.send(kSinonimo.insert(), kSinonimo.params({e.d, e.s}));
                        ++gravados;
                        ctx.registro.gravada();
                    }
                    // Counts products while gravados counts inserts: three products with 2, 0 and
                    // 3 new synonyms give lidos 3 and gravados 5.
                    ++lidos;
                    ctx.ui.AvancarProgresso(lidos);
                }
                if (falha) std::rethrow_exception(falha);
            });

            CommitWork(ctx);
            ctx.ui.FinalizarProgresso();
            ctx.log.GravarLog("Acerta Sinonimos",
                              "Produtos Encontrados: " + encontrados + " | Gravados: " + std::to_string(gravados));
            // Comes after the commit and the log line, so a failure in either leaves the pass
            // unmarked.
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(18);
        },
        /*rollback=*/false);
}

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaSinonimo() { return kSinonimo.tabela(); }

}  // namespace rd
