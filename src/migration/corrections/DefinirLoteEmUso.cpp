#include "migration/engine/Migrations.h"

#include "migration/corrections/ConsultasLoteEstado.h"
#include "migration/corrections/SelecionarLoteItem.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "data/BlockWrite.h"
#include "data/JsonRows.h"
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace rd {
namespace {

using lote_estado::instante;
using lote_estado::kSqlLotesEmUso;
using lote_estado::kSqlProdutosFiliaisLote;

// A product and branch of the lots; a lot without a branch is of a branch of its own.
using Chave = std::tuple<std::optional<long long>, std::optional<long long>, std::optional<long long>>;

std::optional<long long> codigo(const Value& v) {
    return v.isNull() ? std::nullopt : std::optional<long long>(v.asInt());
}

Chave chaveDe(const Row& r) { return {codigo(r["codigogrupo"]), codigo(r["codigoproduto"]), codigo(r["codigofilial"])}; }

struct Candidato {
    long long loteInterno;
    std::optional<long long> validade;
    std::optional<long long> entrada;
};

std::optional<long long> instanteDe(const Value& v) {
    return v.isNull() ? std::nullopt : std::optional<long long>(instante(v.asDateTime()));
}

// The lots, read once: their quantities do not change here.
struct LotesLidos {
    // qu_LoteInterno: of the lots with free quantity, the earliest validity
    // and, among those, the earliest entry.
    std::map<Chave, long long> escolhidos;
    // The products and branches that have a lot with free quantity, chosen or not.
    std::set<Chave> comLivre;
    // The lots of each product and branch: the reset finds them by their
    // key instead of walking the whole lot table (which the target does not
    // index by product) once per product. A key compared by "=" with NULL
    // matches no lot, so a product or group without a code resets none and
    // has none chosen.
    std::map<Chave, std::vector<long long>> porChave;
};

LotesLidos lerLotes(Context& ctx) {
    LotesLidos lidos;
    std::map<Chave, std::vector<Candidato>> livres;
    for (Row r : ctx.target.query(kSqlLotesEmUso)) {
        const Chave chave = chaveDe(r);
        // A group or product without a code is compared by "=" with NULL in
        // the reset and in the choice alike: such a lot is never touched.
        if (!std::get<0>(chave) || !std::get<1>(chave)) continue;
        lidos.porChave[chave].push_back(r["loteinterno"].asInt());
        if (r["livre"].asInt() == 1)
            livres[chave].push_back(
                {r["loteinterno"].asInt(), instanteDe(r["datavalidadelote"]), instanteDe(r["dataentradalote"])});
    }

    for (const auto& [chave, lotes] : livres) {
        lidos.comLivre.insert(chave);
        std::optional<long long> validade, entrada;
        for (const Candidato& c : lotes)
            if (c.validade && (!validade || *c.validade < *validade)) validade = c.validade;
        if (!validade) continue;
        for (const Candidato& c : lotes)
            if (c.validade == validade && c.entrada && (!entrada || *c.entrada < *entrada)) entrada = c.entrada;
        if (!entrada) continue;
        for (const Candidato& c : lotes)
            if (c.validade == validade && c.entrada == entrada) {
                lidos.escolhidos[chave] = c.loteInterno;
                break;
            }
    }
    return lidos;
}

// What one product and branch writes: its other lots out of use, the chosen
// one in use. The chosen lot is not reset first, so that every lot is
// written once, as the block writes it.
struct UsoDoProduto {
    std::vector<long long> fora;
    std::optional<long long> emUso;
};

std::string arrayLiteral(const std::vector<long long>& lotes) {
    std::string lista = "{";
    for (long long l : lotes) lista += (lista.size() > 1 ? "," : "") + std::to_string(l);
    return lista + "}";
}

TargetStatements umPorUm(const UsoDoProduto& p) {
    TargetStatements out;
    if (!p.fora.empty())
        out.push_back({"update lote set loteemuso = 0 where loteinterno = any (cast(:lotes as bigint[]))",
                       {{"lotes", arrayLiteral(p.fora)}}});
    if (p.emUso)
        out.push_back({"update lote set loteemuso = 1 where loteinterno = :vmi_loteinterno ",
                       {{"vmi_loteinterno", *p.emUso}}});
    return out;
}

// A block's lots in one statement, each with its new state. The lots are
// spread over their table: the server finds them by the list of their
// numbers rather than reading it whole.
TargetStatements emBloco(const std::vector<UsoDoProduto>& produtos) {
    JsonRows lotes;
    std::vector<long long> numeros;
    auto lote = [&](long long l, int uso) {
        lotes.beginRow();
        lotes.field("loteinterno", l);
        lotes.field("loteemuso", uso);
        numeros.push_back(l);
    };
    for (const UsoDoProduto& p : produtos) {
        for (long long l : p.fora) lote(l, 0);
        if (p.emUso) lote(*p.emUso, 1);
    }
    return {{"update lote set loteemuso = v.loteemuso"
             " from jsonb_populate_recordset(null::lote, cast(:lotes as jsonb)) as v"
             " where lote.loteinterno = v.loteinterno and lote.loteinterno = any (cast(:numeros as bigint[]))",
             {{"lotes", lotes.text()}, {"numeros", arrayLiteral(numeros)}}}};
}

// Products and branches per statement.
constexpr std::size_t kBloco = 250;

}  // namespace

void DefinirLoteEmUso(Context& ctx) {
    runGuarded(
        ctx, "Setar Lote em uso", "Erro ao setar lote em uso!\r",
        [&] {
            const ResultSet produtos = ctx.target.query(kSqlProdutosFiliaisLote);
            ctx.ui.IniciarProgresso("Setar Lote em Uso", std::to_string(produtos.rowCount()));
            const LotesLidos lotes = lerLotes(ctx);

            long long definidos = 0, lidos = 0;
            BlockWrite<UsoDoProduto> escrita(ctx.target, kBloco, emBloco, umPorUm);
            escrita.walk([&] {
                for (Row r : produtos) {
                    const Chave chave = chaveDe(r);
                    UsoDoProduto uso;
                    auto escolhido = lotes.escolhidos.find(chave);
                    if (escolhido != lotes.escolhidos.end()) uso.emUso = escolhido->second;
                    auto doProduto = lotes.porChave.find(chave);
                    if (doProduto != lotes.porChave.end())
                        for (long long l : doProduto->second)
                            if (l != uso.emUso) uso.fora.push_back(l);
                    if (uso.emUso || !uso.fora.empty()) escrita.add(std::move(uso));
                    if (escolhido != lotes.escolhidos.end()) {
                        ++definidos;
                        ctx.registro.gravada();
                    } else {
                        ctx.registro.ignorada(!std::get<0>(chave) || !std::get<1>(chave) ? "lote sem grupo ou sem produto"
                                              : lotes.comLivre.count(chave) ? "lotes livres sem data de validade ou de entrada"
                                                                            : "sem lote com quantidade livre");
                    }
                    ++lidos;
                    ctx.ui.AvancarProgresso(lidos);
                }
            });

            ctx.ui.FinalizarProgresso();
            ctx.log.GravarLog("Seta Lote em Uso", "Lotes Encontrados: " + std::to_string(produtos.rowCount()) +
                                                      " | Gravados: " + std::to_string(definidos));
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(20);
        },
        // Every statement is stored as it runs; a block of products is
        // stored whole, or row by row again when the target refuses it.
        false);
}

}  // namespace rd
