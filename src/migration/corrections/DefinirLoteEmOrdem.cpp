#include "migration/engine/Migrations.h"

#include "migration/corrections/ConsultasLoteEstado.h"
#include "migration/corrections/SelecionarLoteItem.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Steps.h"
#include "data/BlockWrite.h"
#include "data/DbError.h"
#include "data/JsonRows.h"
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace rd {
namespace {

using namespace lote_estado;

// Quotes a catalogue name for use in SQL, doubling inner quotes: a"b becomes "a""b". Without the
// quotes the server would fold capitals to lower case.
std::string identificador(const std::string& nome) {
    std::string out = "\"";
    for (char c : nome) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The items are written back by the key the target's catalogue gives their table.
std::vector<std::string> chaveItem(Context& ctx) {
    // The columns come in key order, whatever their order in the table; gravarItem and the item
    // select both build on this list.
    std::vector<std::string> chave;
    for (Row r : ctx.target.query(
             "select a.attname::text as coluna from pg_index i"
             " cross join lateral unnest(i.indkey) with ordinality as k(attnum, n)"
             " join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum"
             " where i.indrelid = 'itemordemproducao'::regclass and i.indisprimary order by k.n"))
        chave.push_back(r["coluna"].asText());
    // Without key columns the item update would have no where clause and would change every item.
    if (chave.empty()) throw DbError("A tabela ITEMORDEMPRODUCAO não tem chave primária");
    return chave;
}

// A validity is written as a date; an order without one keeps none.
Value comoData(const Value& validade) { return validade.isNull() ? Value() : Value(validade.asDate()); }

struct Ordem {
    Value ano;
    Value numero;
};

// What one item writes (its changed columns, by its key; its lot's new
// quantities; the order's shorter validity when it brought one), or, with
// no key, what an order writes once its items are done: its validity.
struct Escrita {
    std::vector<std::pair<std::string, Value>> chave;
    std::vector<std::pair<std::string, Value>> colunas;
    std::optional<AtualizacaoLote> lote;
    std::optional<Ordem> ordem;
    Value validade;
    // The order walked when the row was made.
    std::pair<long long, long long> daOrdem;
};

std::pair<long long, long long> chaveOrdem(const Ordem& o) { return {o.ano.asInt(), o.numero.asInt()}; }

// The statement that writes one item with its lot and order, so that an
// item is never stored without its lot, nor a lot without its item; or an
// order's validity.
TargetStatements umPorUm(const Escrita& e) {
    if (e.chave.empty())
        return {{"update ordemproducao set validadeordemproducao = :validade"
                 " where anoordemproducao = :ano and numeroordemproducao = :numero",
                 {{"validade", comoData(e.validade)}, {"ano", e.ordem->ano}, {"numero", e.ordem->numero}}}};
    std::vector<std::string> partes;
    Params p;
    if (e.lote) {
        std::string sql = "lote_item as (update lote set quantidadecomprometidalote = :comprometida";
        p.set("comprometida", e.lote->comprometida);
        if (e.lote->quantidade) {
            sql += ", quantidadelote = :quantidade";
            p.set("quantidade", *e.lote->quantidade);
        }
        partes.push_back(sql + " where loteinterno = :lote)");
        p.set("lote", e.lote->loteInterno);
    }
    if (e.ordem) {
        partes.push_back(
            "ordem as (update ordemproducao set validadeordemproducao = :validade"
            " where anoordemproducao = :ano and numeroordemproducao = :numero)");
        p.set("validade", comoData(e.validade));
        p.set("ano", e.ordem->ano);
        p.set("numero", e.ordem->numero);
    }
    std::string sql;
    for (std::size_t i = 0; i < partes.size(); ++i) sql += (i == 0 ? "with " : ", ") + partes[i];
    sql += (sql.empty() ? "" : " ") + std::string("update itemordemproducao set ");
    for (std::size_t i = 0; i < e.colunas.size(); ++i) {
        const auto& [coluna, valor] = e.colunas[i];
        sql += (i == 0 ? "" : ", ") + coluna + " = :item_" + coluna;
        p.set("item_" + coluna, valor);
    }
    for (std::size_t i = 0; i < e.chave.size(); ++i) {
        const std::string nome = "chave_" + std::to_string(i);
        sql += (i == 0 ? " where " : " and ") + identificador(e.chave[i].first) + " = :" + nome;
        p.set(nome, e.chave[i].second);
    }
    return {{sql, p}};
}

std::string minusculas(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The rows of one table that set the same columns: one update from one
// parameter, every column as the row gives it.
struct Grupo {
    std::vector<const std::string*> colunas;  // sorted
    JsonRows linhas;
};

Grupo& grupoDe(std::vector<Grupo>& grupos, std::vector<const std::string*>& colunas) {
    std::sort(colunas.begin(), colunas.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (Grupo& g : grupos)
        if (g.colunas == colunas) return g;
    grupos.push_back({colunas, {}});
    return grupos.back();
}

// A block's items, lots and orders in one statement, each row typed by its
// table: stored whole or not at all. A lot or an order that several rows of
// the block write is written once, with the value the last of them gives
// (the committed quantities only grow and the validities only shorten, so a
// check the last value passes the ones before pass as well). The rows of a
// table that set the same columns go in one update each: the server joins
// them once, with no test per column and row.
TargetStatements emBloco(const std::vector<Escrita>& linhas) {
    JsonRows ordens;
    std::map<std::pair<long long, long long>, const Escrita*> ordensDoBloco;
    struct Lote {
        Value comprometida;
        std::optional<Value> quantidade;
    };
    std::map<long long, Lote> lotesDoBloco;
    std::vector<std::string> chave;
    // Each column's name as the table's row type spells it, made once.
    std::map<std::string, std::string> nomes;
    std::vector<Grupo> itens;
    std::vector<const std::string*> colunas;
    for (const Escrita& e : linhas) {
        if (e.lote) {
            Lote& l = lotesDoBloco[e.lote->loteInterno];
            l.comprometida = e.lote->comprometida;
            if (e.lote->quantidade) l.quantidade = e.lote->quantidade;
        }
        if (e.ordem) ordensDoBloco[chaveOrdem(*e.ordem)] = &e;
        if (e.chave.empty()) continue;
        if (chave.empty())
            for (const auto& [nome, valor] : e.chave) chave.push_back(nome);
        colunas.clear();
        for (const auto& [nome, valor] : e.colunas) {
            auto it = nomes.find(nome);
            if (it == nomes.end()) it = nomes.emplace(nome, minusculas(nome)).first;
            colunas.push_back(&it->second);
        }
        JsonRows& json = grupoDe(itens, colunas).linhas;
        json.beginRow();
        for (const auto& [nome, valor] : e.chave) json.field(nome, valor);
        for (const auto& [nome, valor] : e.colunas) json.field(nomes.find(nome)->second, valor);
    }
    const std::string comprometida = "quantidadecomprometidalote", quantidade = "quantidadelote";
    std::vector<Grupo> lotes;
    for (const auto& [numero, l] : lotesDoBloco) {
        colunas.assign({&comprometida});
        if (l.quantidade) colunas.push_back(&quantidade);
        JsonRows& json = grupoDe(lotes, colunas).linhas;
        json.beginRow();
        json.field("loteinterno", numero);
        json.field(comprometida, l.comprometida);
        if (l.quantidade) json.field(quantidade, *l.quantidade);
    }
    for (const auto& [numero, e] : ordensDoBloco) {
        ordens.beginRow();
        ordens.field("anoordemproducao", e->ordem->ano);
        ordens.field("numeroordemproducao", e->ordem->numero);
        ordens.field("validadeordemproducao", comoData(e->validade));
    }
    // The block's rows come from a run of orders in their key's order: the
    // orders and items it writes lie in that range, which the server then
    // reads by its index instead of the whole table.
    auto faixa = [](const std::string& tabela) {
        const std::string chaveOrdem = "(" + tabela + ".anoordemproducao, " + tabela + ".numeroordemproducao)";
        return " and " + chaveOrdem + " >= (:ano0, :numero0) and " + chaveOrdem + " <= (:ano1, :numero1)";
    };
    std::vector<std::string> partes;
    Params p{{"ano0", linhas.front().daOrdem.first},
             {"numero0", linhas.front().daOrdem.second},
             {"ano1", linhas.back().daOrdem.first},
             {"numero1", linhas.back().daOrdem.second}};
    // Groups in the order of their columns, so that a block's statement has
    // the text of the blocks before it with the same groups.
    auto emOrdem = [](std::vector<Grupo>& grupos) {
        std::sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) {
            return std::lexicographical_compare(a.colunas.begin(), a.colunas.end(), b.colunas.begin(), b.colunas.end(),
                                                [](const std::string* x, const std::string* y) { return *x < *y; });
        });
    };
    auto atualizacao = [&](const std::string& tabela, Grupo& g, const std::string& parametro,
                           const std::vector<std::string>& chaveTabela, const std::string& condicao) {
        std::string sql = "update " + tabela + " set ";
        for (std::size_t i = 0; i < g.colunas.size(); ++i)
            sql += (i == 0 ? "" : ", ") + *g.colunas[i] + " = r." + *g.colunas[i];
        sql += " from jsonb_populate_recordset(null::" + tabela + ", cast(:" + parametro + " as jsonb)) as r";
        for (std::size_t i = 0; i < chaveTabela.size(); ++i)
            sql += (i == 0 ? " where " : " and ") + tabela + "." + identificador(chaveTabela[i]) + " = r." +
                   identificador(chaveTabela[i]);
        partes.push_back(sql + condicao);
        p.set(parametro, g.linhas.text());
    };
    // The lots are spread over their table: the server finds them by the
    // list of their numbers rather than reading it whole.
    std::string numeros = "{";
    for (const auto& [numero, l] : lotesDoBloco) numeros += (numeros.size() > 1 ? "," : "") + std::to_string(numero);
    numeros += "}";
    emOrdem(lotes);
    for (std::size_t i = 0; i < lotes.size(); ++i)
        atualizacao("lote", lotes[i], "lotes" + std::to_string(i), {"loteinterno"},
                    " and lote.loteinterno = any(cast(:numeros as bigint[]))");
    if (!lotes.empty()) p.set("numeros", numeros);
    if (!ordens.empty()) {
        partes.push_back(
            "update ordemproducao set validadeordemproducao = r.validadeordemproducao"
            " from jsonb_populate_recordset(null::ordemproducao, cast(:ordens as jsonb)) as r"
            " where ordemproducao.anoordemproducao = r.anoordemproducao"
            " and ordemproducao.numeroordemproducao = r.numeroordemproducao" + faixa("ordemproducao"));
        p.set("ordens", ordens.text());
    }
    emOrdem(itens);
    for (std::size_t i = 0; i < itens.size(); ++i)
        atualizacao("itemordemproducao", itens[i], "itens" + std::to_string(i), chave, faixa("itemordemproducao"));
    if (partes.empty()) return {};
    std::string sql;
    for (std::size_t i = 0; i + 1 < partes.size(); ++i)
        sql += (i == 0 ? "with " : ", ") + std::string("parte") + std::to_string(i) + " as (" + partes[i] + ")";
    sql += (sql.empty() ? "" : " ") + partes.back();
    return {{sql, p}};
}

// The positions of the item columns the pass reads.
struct ColunasItem {
    std::size_t quantidade, fator, lote, comprometida, grupo, produto, ano, numero;
    std::vector<std::size_t> chave;
};

// Rows per statement.
constexpr std::size_t kBloco = 250;
// Orders per read.
constexpr std::size_t kOrdensPorLeitura = 500;

}  // namespace

void DefinirLoteEmOrdem(Context& ctx) {
    runGuarded(
        ctx, "Setar Lote em Ordem", "Erro ao setar lote em ordem!\r",
        [&] {
            const long long totalOrdens = ctx.target.query(kSqlContaOrdens).first().at(0).asInt();
            ctx.ui.IniciarProgresso("Setar Lote em Ordem", std::to_string(totalOrdens));

            const std::vector<std::string> chave = chaveItem(ctx);
            std::string porChave;
            for (const std::string& c : chave) porChave += ", io." + identificador(c);

            EscolhaLote escolha;
            escolha.carregar(ctx);
            const Date dia = hoje();

            long long contadorItens = 0, contadorOrdens = 0;
            BlockWrite<Escrita> blocos(ctx.target, kBloco, emBloco, umPorUm);
            // One item, as the order's walk meets it; `c` its columns' positions.
            auto umItem = [&](const Row& r, const ColunasItem& c, long long filial, const Ordem& ordem,
                              Value& validade) {
                ctx.ui.processEvents();
                ++contadorItens;
                ItemOrdem item;
                item.quantidadeEstoque = r.at(c.quantidade);
                item.fatorCorrecao = r.at(c.fator);
                const long long loteAtual = r.at(c.lote).asInt();
                // Its lot already holds its quantity: a second pass adds nothing
                // to the lot, though the item, as every item with a lot, has its
                // stock quantity as its committed quantity.
                if (loteAtual != 0 && R4(r.at(c.comprometida).asDouble()) == R4(item.quantidadeEstoque.asDouble())) {
                    if (r.at(c.comprometida) == item.quantidadeEstoque) {
                        ctx.registro.ignorada("item já tem o lote com sua quantidade");
                        return;
                    }
                    item.definir("QUANTIDADECOMPROMETIDALOTE", item.quantidadeEstoque);
                    Escrita soItem;
                    for (std::size_t k = 0; k < chave.size(); ++k) soItem.chave.emplace_back(chave[k], r.at(c.chave[k]));
                    soItem.colunas = std::move(item.alterados);
                    soItem.validade = validade;
                    soItem.daOrdem = chaveOrdem(ordem);
                    blocos.add(std::move(soItem));
                    ctx.registro.gravada();
                    return;
                }
                const Value antes = validade;
                const LoteEscolhido e = escolha.SelecionarLoteItem(
                    r.at(c.grupo).asInt(), r.at(c.produto).asInt(), filial,
                    item.quantidadeEstoque.asDouble(), loteAtual, false, "", 0, &item, true, validade, dia);
                item.definir("LOTEINTERNO", e.lote ? Value(*e.lote) : Value());
                if (e.lote && *e.lote != 0) item.definir("QUANTIDADECOMPROMETIDALOTE", item.quantidadeEstoqueAtual());
                Escrita escrita;
                for (std::size_t k = 0; k < chave.size(); ++k) escrita.chave.emplace_back(chave[k], r.at(c.chave[k]));
                escrita.colunas = std::move(item.alterados);
                if (e.atualizacao && e.atualizacao->existe) escrita.lote = e.atualizacao;
                if (!(validade == antes)) escrita.ordem = ordem;
                escrita.validade = validade;
                escrita.daOrdem = chaveOrdem(ordem);
                blocos.add(std::move(escrita));
                ctx.registro.gravada();
                if (!e.lote) ctx.registro.outra("itens sem lote disponível");
            };
            blocos.walk([&] {
                // The orders a block at a time, in their key's order, and the
                // items of a block's orders in one statement: only a block's
                // rows are in memory. Nothing but the pass writes them
                // meanwhile, and an order's walk writes only its own rows, so
                // a block read late reads what it held when the pass began.
                std::optional<std::pair<Value, Value>> depois;
                for (;;) {
                    Params po{{"limite", static_cast<long long>(kOrdensPorLeitura)}};
                    std::string sqlOrdens = kSqlOrdens;
                    if (depois) {
                        sqlOrdens += " where (op.anoordemproducao, op.numeroordemproducao) > (:ano, :numero)";
                        po.set("ano", depois->first);
                        po.set("numero", depois->second);
                    }
                    sqlOrdens += " order by op.anoordemproducao, op.numeroordemproducao limit :limite";
                    // The connection is the writer's while a block is on its
                    // way: the read waits for it, and a refusal there is the
                    // block's own.
                    blocos.settle();
                    const ResultSet ordens = ctx.target.query(sqlOrdens, po);
                    if (ordens.empty()) break;
                    const Row primeira = ordens.first(), ultima = ordens.row(ordens.rowCount() - 1);
                    const ResultSet itens = ctx.target.query(
                        std::string(kSqlItensOrdens) +
                            " where (io.anoordemproducao, io.numeroordemproducao) >= (:ano0, :numero0)"
                            " and (io.anoordemproducao, io.numeroordemproducao) <= (:ano1, :numero1)"
                            " order by io.anoordemproducao, io.numeroordemproducao" + porChave,
                        {{"ano0", primeira["anoordemproducao"]}, {"numero0", primeira["numeroordemproducao"]},
                         {"ano1", ultima["anoordemproducao"]}, {"numero1", ultima["numeroordemproducao"]}});
                    ColunasItem c{itens.column("QUANTIDADEUNIDADEESTOQUE"), itens.column("FATORCORRECAOITEMORDEM"),
                                  itens.column("LOTEINTERNO"),   itens.column("QUANTIDADECOMPROMETIDALOTE"),
                                  itens.column("CODIGOGRUPO"),   itens.column("CODIGOPRODUTO"),
                                  itens.column("ANOORDEMPRODUCAO"), itens.column("NUMEROORDEMPRODUCAO"), {}};
                    for (const std::string& k : chave) c.chave.push_back(itens.column(k));
                    const std::size_t cAno = ordens.column("anoordemproducao"), cNumero = ordens.column("numeroordemproducao"),
                                      cFilial = ordens.column("codigofilial"),
                                      cValidade = ordens.column("validadeordemproducao");
                    auto doItem = [&](std::size_t k) {
                        const Row r = itens.row(k);
                        return std::pair<long long, long long>{r.at(c.ano).asInt(), r.at(c.numero).asInt()};
                    };
                    // Both come in the orders' key order: the items of each
                    // order follow those of the orders before it.
                    std::size_t i = 0;
                    for (Row o : ordens) {
                        const Ordem ordem{o.at(cAno), o.at(cNumero)};
                        const std::pair<long long, long long> daOrdem = chaveOrdem(ordem);
                        const long long filial = o.at(cFilial).asInt();
                        Value validade = o.at(cValidade);
                        while (i < itens.rowCount() && doItem(i) < daOrdem) ++i;
                        for (; i < itens.rowCount() && doItem(i) == daOrdem; ++i)
                            umItem(itens.row(i), c, filial, ordem, validade);
                        Escrita fim;
                        fim.ordem = ordem;
                        fim.validade = validade;
                        fim.daOrdem = daOrdem;
                        blocos.add(std::move(fim));
                        ++contadorOrdens;
                        ctx.ui.AvancarProgresso(contadorOrdens);
                    }
                    if (ordens.rowCount() < kOrdensPorLeitura) break;
                    depois.emplace(ultima["anoordemproducao"], ultima["numeroordemproducao"]);
                }
            });

            ctx.ui.FinalizarProgresso();
            // The report counts items throughout, as it writes and skips them.
            ctx.registro.lidas(contadorItens);
            ctx.log.GravarLog("Seta Lote em Ordem", "Lotes Encontrados: " + std::to_string(totalOrdens) +
                                                        " | Gravados: " + std::to_string(contadorItens));
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(19);
        },
        // No transaction is opened: each item is stored as it is written, a
        // block of items at once, or row by row again when the target
        // refuses the block.
        false);
}

}  // namespace rd
