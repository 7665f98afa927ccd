/*
 * Copies incompatible product pairs from the source into the target's incompatibilidade table.
 * Source products are walked a block at a time: both sides of a pair are looked up as target
 * products, pairs already known are passed over, and the rest are queued and sent without waiting
 * for each answer. One set of known pairs lives through the whole pass, so a repeat is noticed
 * across blocks as well as within one. When a block meets a refusal, its pairs are taken back out
 * of that set and settled one by one against the target.
 */
#include "migration/engine/Migrations.h"

#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/corrections/BuscaProduto2.h"
#include "migration/corrections/ConsultaPorProduto.h"
#include "migration/corrections/ConsultasOrigem.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/MigrationLog.h"
#include "data/DbError.h"
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace rd {
namespace {

// The condition is pasted straight after the column name, so it has to bring its own operator. The
// single-product and the list query share this text, which keeps their filter and order the same.
std::string buscaIncompatibilidade(const std::string& condicao) {
    return "/* qu_BuscaIncompatibilidade */\n"
           "select cdpro, cdicp from FC03300\n"
           "where \n"
           "  cdpro " + condicao + " \n"
           "  and  GRICP=3\n"
           "order by cdpro";
}

// Asked only after a refused block, when the set in memory no longer tells which pairs were
// stored.
const char* const kExiste =
    "select count(*) as qtde\n"
    "from incompatibilidade\n"
    "where codigogrupo = :vmi_codigogrupo\n"
    "and codigoproduto = :vmi_codigoproduto\n"
    "and codigogrupoincompatibilidade = :vmi_codigogrupoincompatibilidade\n"
    "and codigoprodutoincompatibilidade = :vmi_codigoprodutoincompatibilidade";

const char* const kInsere =
    "insert into INCOMPATIBILIDADE\n"
    "  (CODIGOGRUPOINCOMPATIBILIDADE, CODIGOPRODUTOINCOMPATIBILIDADE, CODIGOGRUPO, \n"
    "   CODIGOPRODUTO)\n"
    "values\n"
    "  (:CODIGOGRUPOINCOMPATIBILIDADE, :CODIGOPRODUTOINCOMPATIBILIDADE, :CODIGOGRUPO, \n"
    "   :CODIGOPRODUTO)";

// Product, then the product it is incompatible with.
using Par = std::tuple<long long, long long, long long, long long>;

// The tuple holds the product first, but the insert names the incompatible one first, hence
// indexes 2 and 3 before 0 and 1. The names must match the placeholders of kInsere.
Params parametrosPar(const Par& par) {
    return {{"CODIGOGRUPOINCOMPATIBILIDADE", Value(std::get<2>(par))},
            {"CODIGOPRODUTOINCOMPATIBILIDADE", Value(std::get<3>(par))},
            {"CODIGOGRUPO", Value(std::get<0>(par))},
            {"CODIGOPRODUTO", Value(std::get<1>(par))}};
}

// A count gives one row even when nothing matches, so first() has a row to read and zero means the
// pair is absent.
bool existeNoDestino(Context& ctx, const Par& par) {
    return ctx.target
               .query(kExiste, {{"vmi_codigogrupo", Value(std::get<0>(par))},
                                {"vmi_codigoproduto", Value(std::get<1>(par))},
                                {"vmi_codigogrupoincompatibilidade", Value(std::get<2>(par))},
                                {"vmi_codigoprodutoincompatibilidade", Value(std::get<3>(par))}})
               .first()["qtde"]
               .asInt() != 0;
}

// The pairs already in the target, read the first time one is checked and
// kept true as the pass inserts: nothing else writes them while it runs.
class ParesExistentes {
public:
    bool contem(Context& ctx, const Par& par) {
        if (!carregado_) {
            for (const Row r : ctx.target.query("select codigogrupo, codigoproduto, codigogrupoincompatibilidade, "
                                                "codigoprodutoincompatibilidade from incompatibilidade"))
                pares_.emplace(r.at(0).asInt(), r.at(1).asInt(), r.at(2).asInt(), r.at(3).asInt());
            // Set after the read has finished, so a query that throws is tried again on the next
            // call, while an empty table is not read twice.
            carregado_ = true;
        }
        return pares_.count(par) != 0;
    }
    // Written by this pass, not found in the target.
    bool daPassagem(const Par& par) const { return daPassagem_.count(par) != 0; }
    void inserido(const Par& par) {
        pares_.insert(par);
        daPassagem_.insert(par);
    }
    // Meant for pairs that went through inserido. Those were absent when contem checked them, so
    // erasing them cannot lose a pair that was read from the target.
    void recusado(const Par& par) {
        pares_.erase(par);
        daPassagem_.erase(par);
    }

private:
    bool carregado_ = false;
    std::set<Par> pares_;
    // Stays a subset of pares_, since inserido and recusado change both sets together.
    std::set<Par> daPassagem_;
};

}  // namespace

// The list follows "in " as it stands, so it must carry its own parentheses.
std::string sqlIncompatibilidadesDe(const std::string& lista) { return buscaIncompatibilidade("in " + lista); }
std::string sqlIncompatibilidades() { return buscaIncompatibilidade("= :vmi_parcdpro"); }

void MigrarIncompatibilidades(Context& ctx) {
    runGuarded(
        ctx, "Migrar Incompatibilidades", "",
        [&] {
            OrigemAberta origem = AbrirComAviso(ctx, ProdutoOrigem::sqlDadosProduto());
            const std::string encontrados = std::to_string(origem.linhas);
            ctx.ui.IniciarProgresso("Importar Incompatibilidades", encontrados);

            correcoes::BuscaProduto2 produtos;
            correcoes::ConsultaPorProduto incompativeis(sqlIncompatibilidades(), sqlIncompatibilidadesDe, "CDPRO");
            ParesExistentes existentes;
            long long lidos = 0;

            PercorrerBlocos(origem.cursor, [&](const ResultSet& bloco) {
                // Only products present in the target are asked for, and the set drops repeated
                // codes. The loop below reads pairs for these same products only.
                std::set<long long> codigos;
                for (const Row r : bloco)
                    if (produtos.buscar(ctx, r["CDPRO"])) codigos.insert(r["CDPRO"].asInt());
                incompativeis.antecipar(ctx, codigos);

                // The block's pairs go without waiting; a pair the target
                // refuses is passed over, and so the block is walked again
                // pair by pair when one was. The refusal may surface at any
                // send once the pipeline is full, not only at the wait.
                std::vector<Par> enviados;
                for (const Row r : bloco) {
                    // The result d is still read after buscar has run again for the other product,
                    // so earlier results must stay valid across calls.
                    if (const correcoes::ProdutoDestino* d = produtos.buscar(ctx, r["CDPRO"])) {
                        for (const Row i : incompativeis.linhas(ctx, r["CDPRO"])) {
                            const correcoes::ProdutoDestino* outro = produtos.buscar(ctx, i["CDICP"]);
                            if (!outro) {
                                ctx.registro.ignorada("produto incompatível não está no Solenne");
                                continue;
                            }
                            const Par par{d->grupo, d->codigo, outro->grupo, outro->codigo};
                            if (existentes.contem(ctx, par)) {
                                ctx.registro.ignorada(existentes.daPassagem(par) ? "par repetido na origem"
                                                                                 : "par já existe no Solenne");
                                continue;
                            }
                            // Recorded before anything is sent, so that a second copy of the pair
                            // in this same block is already caught by contem and enviados holds no
                            // duplicates.
                            existentes.inserido(par);
                            enviados.push_back(par);
                        }
                    } else {
                        // Its pairs are not read, so the report counts the product apart.
                        ctx.registro.outra("produtos que não estão no Solenne");
                    }
                    ++lidos;
                    ctx.ui.AvancarProgresso(lidos);
                }
                try {
                    for (const Par& par : enviados) {
                        ctx.target.send(kInsere, parametrosPar(par));
                        ConfirmarAberta(ctx);
                    }
                    ctx.target.sync();
                    // Counted only once the wait has succeeded. A refused block has therefore
                    // counted nothing yet, and the handler below can count each pair without
                    // doubling it.
                    ctx.registro.gravada(static_cast<long long>(enviados.size()));
                } catch (const DbError&) {
                    // Any of the block's pairs may or may not have been stored, so all are
                    // withdrawn first and each goes back only when it is found in the target or
                    // inserted again.
                    for (const Par& par : enviados) existentes.recusado(par);
                    for (const Par& par : enviados) {
                        // Stored by the block before the refusal.
                        if (existeNoDestino(ctx, par)) {
                            existentes.inserido(par);
                            ctx.registro.gravada();
                            continue;
                        }
                        try {
                            // Run singly with its own handler, so one refused pair does not stop
                            // those after it.
                            ctx.target.execute(kInsere, parametrosPar(par));
                            ConfirmarAberta(ctx);
                            existentes.inserido(par);
                            ctx.registro.gravada();
                        } catch (const DbError&) {
                            ctx.registro.ignorada("recusado pelo Solenne");
                        }
                    }
                }
            });

            ctx.ui.FinalizarProgresso();
            ctx.log.GravarLog("Migrar Incompatibilidades",
                              "Encontrados: " + encontrados + " | Gravados: " + std::to_string(lidos));
            // Comes last, so an exception that escapes the block walk leaves the step unmarked.
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(16);
        },
        /*rollback=*/false);
}

}  // namespace rd
