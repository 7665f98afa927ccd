#include "migration/engine/Migrations.h"

#include "migration/corrections/ConsultasLoteEstado.h"
#include "migration/corrections/SelecionarLoteItem.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Steps.h"
#include "data/DbError.h"
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace rd {
namespace {

using namespace lote_estado;

std::string identificador(const std::string& nome) {
    std::string out = "\"";
    for (char c : nome) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The items are written back by the key the target's catalogue gives their table.
std::vector<std::string> chaveItem(Context& ctx) {
    std::vector<std::string> chave;
    for (Row r : ctx.target.query(
             "select a.attname::text as coluna from pg_index i"
             " cross join lateral unnest(i.indkey) with ordinality as k(attnum, n)"
             " join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum"
             " where i.indrelid = 'itemordemproducao'::regclass and i.indisprimary order by k.n"))
        chave.push_back(r["coluna"].asText());
    if (chave.empty()) throw DbError("A tabela ITEMORDEMPRODUCAO não tem chave primária");
    return chave;
}

// A validity is written as a date; an order without one keeps none.
Value comoData(const Value& validade) { return validade.isNull() ? Value() : Value(validade.asDate()); }

struct Ordem {
    Value ano;
    Value numero;
};

// One item with its lot's new committed quantity, and the order's shorter
// validity when this item brought it, in one statement: an item is never
// stored without its lot, nor a lot without its item.
void gravarItem(Context& ctx, const std::vector<std::string>& chave, const Row& lido, const ItemOrdem& item,
                const std::optional<AtualizacaoLote>& lote, const Ordem* ordemEncurtada, const Value& validade) {
    std::vector<std::string> partes;
    Params p;
    if (lote && lote->existe) {
        std::string sql = "lote_item as (update lote set quantidadecomprometidalote = :comprometida";
        p.set("comprometida", lote->comprometida);
        if (lote->quantidade) {
            sql += ", quantidadelote = :quantidade";
            p.set("quantidade", *lote->quantidade);
        }
        partes.push_back(sql + " where loteinterno = :lote)");
        p.set("lote", lote->loteInterno);
    }
    if (ordemEncurtada) {
        partes.push_back(
            "ordem as (update ordemproducao set validadeordemproducao = :validade"
            " where anoordemproducao = :ano and numeroordemproducao = :numero)");
        p.set("validade", comoData(validade));
        p.set("ano", ordemEncurtada->ano);
        p.set("numero", ordemEncurtada->numero);
    }
    std::string sql;
    for (std::size_t i = 0; i < partes.size(); ++i) sql += (i == 0 ? "with " : ", ") + partes[i];
    sql += (sql.empty() ? "" : " ") + std::string("update itemordemproducao set ");
    for (std::size_t i = 0; i < item.alterados.size(); ++i) {
        const auto& [coluna, valor] = item.alterados[i];
        sql += (i == 0 ? "" : ", ") + coluna + " = :item_" + coluna;
        p.set("item_" + coluna, valor);
    }
    for (std::size_t i = 0; i < chave.size(); ++i) {
        const std::string nome = "chave_" + std::to_string(i);
        sql += (i == 0 ? " where " : " and ") + identificador(chave[i]) + " = :" + nome;
        p.set(nome, lido[chave[i]]);
    }
    ctx.target.send(sql, p);
}

}  // namespace

void DefinirLoteEmOrdem(Context& ctx) {
    runGuarded(
        ctx, "Setar Lote em Ordem", "Erro ao setar lote em ordem!\r",
        [&] {
            const ResultSet ordens = ctx.target.query(kSqlOrdens);
            ctx.ui.IniciarProgresso("Setar Lote em Ordem", std::to_string(ordens.rowCount()));

            const std::vector<std::string> chave = chaveItem(ctx);
            std::string porChave;
            for (const std::string& c : chave) porChave += ", io." + identificador(c);
            const ResultSet itens = ctx.target.query(kSqlItensOrdens + porChave);
            std::map<std::pair<long long, long long>, std::vector<std::size_t>> itensDaOrdem;
            for (Row r : itens)
                itensDaOrdem[{r["ANOORDEMPRODUCAO"].asInt(), r["NUMEROORDEMPRODUCAO"].asInt()}].push_back(r.index());

            EscolhaLote escolha;
            escolha.carregar(ctx);
            const Date dia = hoje();

            long long contadorItens = 0, contadorOrdens = 0;
            for (Row o : ordens) {
                const Ordem ordem{o["anoordemproducao"], o["numeroordemproducao"]};
                Value validade = o["validadeordemproducao"];
                auto doPedido = itensDaOrdem.find({ordem.ano.asInt(), ordem.numero.asInt()});
                if (doPedido != itensDaOrdem.end()) {
                    for (std::size_t i : doPedido->second) {
                        ctx.ui.processEvents();
                        const Row r = itens.row(i);
                        ++contadorItens;
                        ItemOrdem item;
                        item.quantidadeEstoque = r["QUANTIDADEUNIDADEESTOQUE"];
                        item.fatorCorrecao = r["FATORCORRECAOITEMORDEM"];
                        const long long loteAtual = r["LOTEINTERNO"].asInt();
                        // Its lot already holds its quantity: a second pass adds nothing
                        // to the lot, though the item, as every item with a lot, has its
                        // stock quantity as its committed quantity.
                        if (loteAtual != 0 && R4(r["QUANTIDADECOMPROMETIDALOTE"].asDouble()) ==
                                                  R4(item.quantidadeEstoque.asDouble())) {
                            if (r["QUANTIDADECOMPROMETIDALOTE"] == item.quantidadeEstoque) {
                                ctx.registro.ignorada("item já tem o lote com sua quantidade");
                                continue;
                            }
                            item.definir("QUANTIDADECOMPROMETIDALOTE", item.quantidadeEstoque);
                            gravarItem(ctx, chave, r, item, std::nullopt, nullptr, validade);
                            ctx.registro.gravada();
                            continue;
                        }
                        const Value antes = validade;
                        const LoteEscolhido e = escolha.SelecionarLoteItem(
                            r["CODIGOGRUPO"].asInt(), r["CODIGOPRODUTO"].asInt(), o["codigofilial"].asInt(),
                            item.quantidadeEstoque.asDouble(), loteAtual, false, "", 0, &item, true, validade, dia);
                        item.definir("LOTEINTERNO", e.lote ? Value(*e.lote) : Value());
                        if (e.lote && *e.lote != 0)
                            item.definir("QUANTIDADECOMPROMETIDALOTE", item.quantidadeEstoqueAtual());
                        gravarItem(ctx, chave, r, item, e.atualizacao, validade == antes ? nullptr : &ordem,
                                   validade);
                        ctx.registro.gravada();
                        if (!e.lote) ctx.registro.outra("itens sem lote disponível");
                    }
                }
                ctx.target.send(
                    "update ordemproducao set validadeordemproducao = :validade"
                    " where anoordemproducao = :ano and numeroordemproducao = :numero",
                    {{"validade", comoData(validade)}, {"ano", ordem.ano}, {"numero", ordem.numero}});
                ++contadorOrdens;
                ctx.ui.AvancarProgresso(contadorOrdens);
            }

            ctx.ui.FinalizarProgresso();
            // The report counts items throughout, as it writes and skips them.
            ctx.registro.lidas(contadorItens);
            ctx.log.GravarLog("Seta Lote em Ordem", "Lotes Encontrados: " + std::to_string(ordens.rowCount()) +
                                                        " | Gravados: " + std::to_string(contadorItens));
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(19);
        },
        // No transaction is opened: each item is stored as it is written.
        false);
}

}  // namespace rd
