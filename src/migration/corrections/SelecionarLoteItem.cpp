/*
 * Chooses the stock lot that serves a quantity of a product and keeps the lots' amounts current in
 * memory. carregar reads lots and units from the target and has to run before any choice.
 * SelecionarLoteItem then tries the lot in use, next the unused lots of the earliest validity, and
 * commits the quantity to the one it takes, so the next choice sees less free stock. Nothing is
 * written to the database here: the new lot amounts come back in the result and the item's new
 * columns gather in its list of changes.
 */
#include "migration/corrections/SelecionarLoteItem.h"

#include "migration/corrections/ConsultasLoteEstado.h"

#include "migration/engine/Steps.h"
#include "data/ResultSet.h"
#include "data/TargetConnection.h"
#include "data/Text.h"

#include <optional>

namespace rd::lote_estado {
namespace {

// Branch zero accepts every lot, even one without a branch. With any other branch, a lot without
// one never matches.
bool daFilial(const LoteEstoque& l, long long filial) {
    return filial == 0 || (!l.filial.isNull() && l.filial.asInt() == filial);
}

// Today is not after the lot's validity; a lot without one has the
// date-time value zero and is past.
bool dentroDaValidade(const LoteEstoque& l, const Date& hoje) {
    return instante(DateTime{hoje}) <= instante(l.validade.asDateTime());
}

}  // namespace

// Free and needed quantities are both rounded before they are compared, so a binary residue such
// as 0.1 + 0.2 against 0.3 does not turn a lot down.
double R4(double x) { return Arredondar(x, 4, 0); }

// A number for ordering, not for measuring time: every month counts as 31 days, so 28 February and
// 1 March lie 4 days apart. Valid dates still sort correctly and never collide.
long long instante(const DateTime& d) {
    const long long dia = (static_cast<long long>(d.date.year) * 12 + d.date.month) * 31 + d.date.day;
    return (((dia * 24 + d.hour) * 60 + d.minute) * 60 + d.second) * 1000 + d.millisecond;
}

// Keeps one entry per column, the last value winning in the place of the first. Names are compared
// exactly, case included.
void ItemOrdem::definir(const std::string& coluna, Value v) {
    for (auto& [nome, valor] : alterados)
        if (nome == coluna) {
            valor = std::move(v);
            return;
        }
    alterados.emplace_back(coluna, std::move(v));
}

// Gives the pending quantity if a choice has set one, otherwise the one the item was read with.
Value ItemOrdem::quantidadeEstoqueAtual() const {
    for (const auto& [nome, valor] : alterados)
        if (nome == "QUANTIDADEUNIDADEESTOQUE") return valor;
    return quantidadeEstoque;
}

// To be called once: a second call would add every lot to its product's list again.
void EscolhaLote::carregar(Context& ctx) {
    // The lots a block at a time: only a block's rows are read at once.
    constexpr long long kLotesPorLeitura = 2000;
    // Empty for the first block, so no starting number has to be assumed.
    std::optional<Value> depois;
    for (;;) {
        Params p{{"limite", kLotesPorLeitura}};
        std::string sql = kSqlLotesEscolha;
        if (depois) {
            sql += " where loteinterno > :depois";
            p.set("depois", *depois);
        }
        // The order makes the last row the highest number, from which the next block continues. It
        // also leaves each product's lots in ascending number, which settles ties in the choices
        // below.
        const ResultSet lotes = ctx.target.query(sql + " order by loteinterno limit :limite", p);
        if (lotes.empty()) break;
        // Each column found by its name once per block, not once per row.
        std::size_t c[12];
        std::size_t n = 0;
        // The positions in c follow this order and are used by number below, so a name added or
        // moved shifts them.
        for (const char* nome : {"loteinterno", "codigofilial", "quantidadelote", "quantidadecomprometidalote",
                                 "fatorcorrecaolote", "dataentradalote", "datavalidadelote", "metodolote",
                                 "dinamizacaolote", "loteemuso", "codigogrupo", "codigoproduto"})
            c[n++] = lotes.column(nome);
        for (Row r : lotes) {
            // porProduto_ keeps the address of this element, so lotes_ must not move or erase its
            // lots afterwards.
            LoteEstoque& l = lotes_[r.at(c[0]).asInt()];
            l = LoteEstoque{
                .loteInterno = r.at(c[0]).asInt(),
                .filial = r.at(c[1]),
                .quantidade = r.at(c[2]),
                .comprometida = r.at(c[3]),
                .fator = r.at(c[4]),
                .entrada = r.at(c[5]),
                .validade = r.at(c[6]),
                .metodo = r.at(c[7]),
                .dinamizacao = r.at(c[8]),
                .emUso = r.at(c[9]),
            };
            // A lot without group or product cannot be found by a choice, but atualizar still
            // reaches it by its number.
            if (!r.at(c[10]).isNull() && !r.at(c[11]).isNull())
                porProduto_[{r.at(c[10]).asInt(), r.at(c[11]).asInt()}].push_back(&l);
        }
        // A short block is the last: 4500 lots take three reads. With exactly 4000, the third read
        // comes back empty and ends the loop above.
        if (static_cast<long long>(lotes.rowCount()) < kLotesPorLeitura) break;
        depois = lotes.row(lotes.rowCount() - 1).at(c[0]);
    }
    carregarUnidades(ctx);
}

void EscolhaLote::carregarUnidades(Context& ctx) {
    // Of two products with one group and code the first the server gives is the one.
    for (Row r : ctx.target.query(kSqlUnidadeEstoqueProdutos))
        unidadeEstoque_.emplace(std::pair{r["codigogrupo"].asInt(), r["codigoproduto"].asInt()},
                                r["siglaunidadeestoque"].asText());
    for (Row r : ctx.target.query(kSqlTiposUnidade))
        tipoUnidade_.emplace(r["siglaunidade"].asText(), r["tipounidade"].asInt());
    // Keyed by direction, from the first unit to the second; the reverse is not derived.
    for (Row r : ctx.target.query(kSqlConversoesUnidade))
        conversoes_.emplace(std::pair{r["siglaunidade"].asText(), r["siglaunidadeconversao"].asText()},
                            r["fatorconversao"].asDouble());
}

// Zero means that no conversion is known, and the caller has to handle it.
double EscolhaLote::BuscarFatorConversaoUnidade(const std::string& unidade, const std::string& unidadeBase) const {
    if (text::trim(unidade) == text::trim(unidadeBase)) return 1;
    auto it = conversoes_.find({unidade, unidadeBase});
    return it == conversoes_.end() ? 0 : it->second;
}

// The factor from the product's stock unit to the base unit of its kind.
double EscolhaLote::fatorUnidade(long long grupo, long long produto) const {
    // Worked out once per product, as the unit tables do not change after loading.
    auto conhecido = fatores_.find({grupo, produto});
    if (conhecido != fatores_.end()) return conhecido->second;
    const double k = fatorDaUnidade(grupo, produto);
    fatores_.emplace(std::pair{grupo, produto}, k);
    return k;
}

double EscolhaLote::fatorDaUnidade(long long grupo, long long produto) const {
    auto p = unidadeEstoque_.find({grupo, produto});
    const std::string estoque = p == unidadeEstoque_.end() ? "" : p->second;
    // A unit the table lacks reads as type 0.
    auto t = tipoUnidade_.find(estoque);
    const long long tipo = t == tipoUnidade_.end() ? 0 : t->second;
    // Type 0 converts to grams and type 1 to millilitres. With a factor of 1000 from "kg" to "g",
    // a type 0 product stocked in "kg" gives 1000.
    const std::string base = tipo == 0 ? "g" : tipo == 1 ? "ml" : "";
    const std::string aparada = text::trim(estoque);
    if (aparada == "un" || aparada == "u" || aparada == text::trim(base)) return 1;
    const double k = BuscarFatorConversaoUnidade(estoque, base);
    // An unknown conversion counts as 1, so quantities pass unchanged instead of becoming zero.
    return k == 0 ? 1 : k;
}

// qu_LoteEmUso: the first lot in use of the product, branch, method and
// dynamization.
const LoteEstoque* EscolhaLote::loteEmUso(long long grupo, long long produto, long long filial,
                                          const std::string& metodo, long long dinamizacao) const {
    auto it = porProduto_.find({grupo, produto});
    if (it == porProduto_.end()) return nullptr;
    for (const LoteEstoque* l : it->second) {
        if (!daFilial(*l, filial) || l->emUso.isNull() || l->emUso.asInt() != 1) continue;
        // A lot with neither method nor dynamization fits when the method is ten blanks or the
        // dynamization is zero. A lot with only one of the two fits neither this test nor the
        // next.
        const bool semHomeopatia = l->metodo.isNull() && l->dinamizacao.isNull() &&
                                   (metodo == "          " || dinamizacao == 0);
        const bool mesmaHomeopatia = !l->metodo.isNull() && l->metodo.asText() == metodo &&
                                     !l->dinamizacao.isNull() && l->dinamizacao.asInt() == dinamizacao;
        if (semHomeopatia || mesmaHomeopatia) return l;
    }
    return nullptr;
}

// qu_ProcuraLote: the lots not in use holding enough free quantity for
// `quantidade` times their correction factor, of the earliest validity from
// today on.
std::vector<LoteEstoque*> EscolhaLote::procuraLote(long long grupo, long long produto, long long filial,
                                                   double quantidade, const Date& hoje) {
    std::vector<LoteEstoque*> aptos;
    auto it = porProduto_.find({grupo, produto});
    if (it == porProduto_.end()) return aptos;
    const long long desde = instante(DateTime{hoje});
    long long primeira = 0;
    for (LoteEstoque* l : it->second) {
        // A lot whose in-use mark is null is passed over here and in loteEmUso alike.
        if (!daFilial(*l, filial) || l->emUso.isNull() || l->emUso.asInt() == 1) continue;
        if (l->quantidade.isNull() || l->comprometida.isNull() || l->validade.isNull()) continue;
        const double fator = !l->fator.isNull() && l->fator.asDouble() > 0 ? l->fator.asDouble() : 1;
        // With 100 in the lot, 25 committed and factor 1.5, a quantity of 50 needs 75 and just
        // fits.
        if (l->quantidade.asDouble() - l->comprometida.asDouble() < quantidade * fator) continue;
        const long long validade = instante(l->validade.asDateTime());
        if (validade < desde) continue;
        // An earlier validity discards what was gathered: 10, 5, 5 and 7 March leave the two lots
        // of the 5th. Lots with too little stock were dropped before, so they do not set the date.
        if (aptos.empty() || validade < primeira) {
            aptos.clear();
            primeira = validade;
        }
        if (validade == primeira) aptos.push_back(l);
    }
    return aptos;
}

// Adding r to both amounts leaves the free quantity as it was; adding it only to the committed one
// lowers it. For an unknown lot nothing changes and existe is not set.
AtualizacaoLote EscolhaLote::atualizar(long long loteInterno, double r, bool somarQuantidadeLote) {
    AtualizacaoLote a;
    a.loteInterno = loteInterno;
    auto it = lotes_.find(loteInterno);
    if (it == lotes_.end()) return a;
    LoteEstoque& l = it->second;
    a.existe = true;
    if (somarQuantidadeLote) {
        l.quantidade = R4(l.quantidade.asDouble() + r);
        a.quantidade = l.quantidade;
    }
    l.comprometida = R4(l.comprometida.asDouble() + r);
    a.comprometida = l.comprometida;
    return a;
}

LoteEscolhido EscolhaLote::SelecionarLoteItem(long long codigoGrupo, long long codigoProduto, long long codigoFilial,
                                              double quantidade, long long loteAtual, bool somarQuantidadeLote,
                                              const std::string& metodo, long long dinamizacao, ItemOrdem* item,
                                              bool atualizarItem, Value& validade, const Date& hoje) {
    LoteEscolhido escolha;
    // What is finally committed to the lot; a choice below replaces it with the amount corrected
    // by that lot's factor.
    double r = quantidade;
    if (loteAtual != 0) {
        // A lot already given is kept without checking its stock or validity.
        escolha.lote = loteAtual;
    } else {
        const double k = atualizarItem ? fatorUnidade(codigoGrupo, codigoProduto) : 1;
        const LoteEstoque* emUso = loteEmUso(codigoGrupo, codigoProduto, codigoFilial, metodo, dinamizacao);
        // Stands in when no lot is in use, so the sums below need no branch; emUso is tested
        // before the lot can be chosen.
        const LoteEstoque vazio;
        const LoteEstoque& usado = emUso ? *emUso : vazio;
        double a = R4(usado.quantidade.asDouble() - usado.comprometida.asDouble());
        r = R4(quantidade);

        const bool editando = atualizarItem && item;
        double c, f;
        // c is the quantity without correction factor. An item with 12 in stock units and factor
        // 1.2 gives 10, and a lot with factor 1.5 tried later then needs 15.
        if (editando && item->quantidadeEstoque.asDouble() > 0) {
            c = R4(item->quantidadeEstoque.asDouble());
            f = R4(item->fatorCorrecao.asDouble());
            if (item->fatorCorrecao.asDouble() != 0) c = c / item->fatorCorrecao.asDouble();
        } else {
            f = usado.fator.asDouble();
            c = f > 0 ? R4(r / f) : R4(r);
        }

        // Captures by reference, so r, c and f must already hold this lot's values when it is
        // called.
        auto escolher = [&](const LoteEstoque& l) {
            if (editando) {
                item->definir("QUANTIDADESEMFATORITEMORDEM", R4(c * k));
                item->definir("QUANTIDADEPESADAITEMORDEM", R4(r * k));
                item->definir("QUANTIDADEUNIDADEESTOQUE", r);
                item->definir("QUANTIDADECOMPROMETIDALOTE", r);
                item->definir("FATORCORRECAOITEMORDEM", f);
                item->definir("STATUSVALIDADELOTE", Value());
            }
            if (!l.validade.isNull()) {
                const long long fim = instante(l.validade.asDateTime());
                // The caller's validity only moves earlier, and a lot whose validity equals its
                // entry does not move it.
                if (fim < instante(validade.asDateTime()) && fim != instante(l.entrada.asDateTime()))
                    validade = l.validade;
            }
            escolha.lote = l.loteInterno;
        };

        if (emUso && a >= r && dentroDaValidade(*emUso, hoje)) {
            escolher(*emUso);
        } else {
            // Takes c, not r, because procuraLote applies each lot's own factor.
            for (LoteEstoque* l : procuraLote(codigoGrupo, codigoProduto, codigoFilial, c, hoje)) {
                a = R4(l->quantidade.asDouble() - l->comprometida.asDouble());
                f = l->fator.asDouble();
                r = f > 0 ? R4(f * c) : R4(c);
                // Checked again on rounded amounts, since procuraLote compares unrounded ones.
                if (a >= r && dentroDaValidade(*l, hoje)) {
                    escolher(*l);
                    break;
                }
            }
            // Status 1 marks an item left without a lot; a lot found clears it.
            if (atualizarItem && item) item->definir("STATUSVALIDADELOTE", escolha.lote ? Value() : Value(1));
        }
    }
    // Without a choice nothing is committed, although r may still hold the amount of the last lot
    // tried.
    if (escolha.lote) escolha.atualizacao = atualizar(*escolha.lote, r, somarQuantidadeLote);
    return escolha;
}

}  // namespace rd::lote_estado
