/*
 * Writes the raw materials of one formula, splitting them between two tables. GravarItensFormula
 * finds each product's group, and the type of that group sends the material either to
 * EMBALAGEMFORMULA or to ITEMFORMULAVENDA. An ordinary item also gets its synonym, quantity,
 * reference price, unit and, for homeopathic units, its method, with units and methods looked up
 * or created before the row that names them is sent. It relies on the FormulaGravada from
 * GravarFormulaVenda for the sale and formula numbers.
 */
#include "migration/sales/Vendas.h"

#include "migration/engine/ColumnMap.h"
#include "data/TargetConnection.h"
#include "data/Text.h"

#include <map>

namespace rd::vendas {
namespace {

struct UnidadeItem {
    // Points to string literals, so copies of the struct stay valid.
    const char* sigla;
    bool metodo;  // homeopathic: the source text is the method
};

// Upper-cased and trimmed source text; anything else, also empty, is "g".
UnidadeItem unidadeItem(const std::string& unida) {
    // The lookup is exact, so the caller upper-cases and trims first: " ch " arrives as "CH" and
    // yields "ch" with the method flag set.
    static const std::map<std::string, UnidadeItem> tabela = {
        {"UTR", {"utr", false}},      {"UI", {"ui", false}},         {"UFC", {"ufc", false}},
        {"TM", {"tm", true}},         {"SD", {"sd", true}},          {"MILILITRO", {"ml", false}},
        {"MILIGRAMA", {"mg", false}}, {"MICROGRAMA", {"mcg", false}}, {"MEQ", {"meq", false}},
        {"LM", {"lm", true}},         {"LITRO", {"l", false}},       {"KILO", {"kg", false}},
        {"GRAMA", {"g", false}},      {"GOTAS", {"gt", false}},      {"FC", {"fc", true}},
        {"DH", {"dh", true}},         {"D", {"d", true}},            {"CH", {"ch", true}},
        {"MG", {"mg", false}},
    };
    const auto it = tabela.find(unida);
    return it == tabela.end() ? UnidadeItem{"g", false} : it->second;
}

// Zero counts as missing, just like NULL.
bool preenchido(const Value& v) { return !v.isNull() && v.asDouble() != 0; }

// Refers to the formula and material without owning them, so it is built anew for each material
// and used only within that pass of the loop.
struct Item {
    const FormulaGravada& formula;
    const MateriaPrima& mp;
    long long grupo = 0;
    long long sequencia = 0;
    Value sinonimo;
    double quantidade = 0;
    double precoReferencia = 0;
    std::string unidade;
    Value metodo, dinamizacao;
    int calculo = 0;
};

// The one quantity fills both QUANTIDADE and QUANTIDADECALCULADA, and the total is not rounded
// here: 2.5 at a price of 4 gives 10. kBaseVolumes later sums QUANTIDADE into the formula's base
// volume for form types 5 and 6.
const ColumnMap<Item> kItemFormulaVenda("ITEMFORMULAVENDA", {
    {"NUMEROFORMULA", [](const Item& i) { return Value(i.formula.numeroFormula); }},
    {"CODIGOGRUPO", [](const Item& i) { return Value(i.grupo); }},
    {"CODIGOPRODUTO", [](const Item& i) { return i.mp.cdprin; }},
    {"QUANTIDADE", [](const Item& i) { return Value(i.quantidade); }},
    {"NUMEROVENDA", [](const Item& i) { return Value(i.formula.numeroVenda); }},
    {"SIGLAUNIDADE", 10, [](const Item& i) { return Value(i.unidade); }},
    {"QUANTIDADECALCULADA", [](const Item& i) { return Value(i.quantidade); }},
    {"VALORTOTALITEM", [](const Item& i) { return Value(i.quantidade * i.precoReferencia); }},
    {"CALCULOITEM", [](const Item& i) { return Value(i.calculo); }},
    {"FATORCORRECAO"},
    {"FATORUI"},
    {"FATORUTR"},
    {"VALORUNITARIOITEM", [](const Item& i) { return Value(i.precoReferencia); }},
    {"FATORCONVERSAO", [](const Item&) { return Value(0); }},
    {"DINAMIZACAO", [](const Item& i) { return i.dinamizacao; }},
    {"METODO", 10, [](const Item& i) { return i.metodo; }},
    {"FATORDILUICAO"},
    {"CODIGOSINONIMO", [](const Item& i) { return i.sinonimo; }},
    {"QUANTIDADESEMFATOR"},
    {"FATOREQUIVALENCIA"},
    {"SUPERDOSAGEMITEM"},
    {"LOTEINTERNO"},
    {"QUANTIDADECOMPROMETIDALOTE"},
    {"MARGEMSEGURANCAITEMFORMULA"},
    {"QUANTIDADEUNIDADEESTOQUE"},
    {"QUANTIDADECALCULADASEMARREDONDA"},
    {"SEQUENCIAITEMFORMULAVENDA", [](const Item& i) { return Value(i.sequencia); }},
    {"FATORCONVERSAOESTOQUE"},
});

struct Embalagem {
    const FormulaGravada& formula;
    const MateriaPrima& mp;
    long long grupo = 0;
    long long sequencia = 0;
};

// The package quantity is the formula's, not the raw material's.
const ColumnMap<Embalagem> kEmbalagemFormula("EMBALAGEMFORMULA", {
    {"NUMEROVENDA", [](const Embalagem& e) { return Value(e.formula.numeroVenda); }},
    {"NUMEROFORMULA", [](const Embalagem& e) { return Value(e.formula.numeroFormula); }},
    {"CODIGOGRUPO", [](const Embalagem& e) { return Value(e.grupo); }},
    {"CODIGOPRODUTO", [](const Embalagem& e) { return e.mp.cdprin; }},
    {"QUANTIDADEEMBALAGEMFORMULA", [](const Embalagem& e) { return e.formula.qtfor; }},
    {"SEQUENCIAEMBALAGEMFORMULA", [](const Embalagem& e) { return Value(e.sequencia); }},
    {"QUANTIDADECOMPROMETIDALOTE"},
    {"LOTEINTERNO"},
});

// A group type, compared with the result of BuscarTipoGrupo and not with the group number itself.
constexpr long long kGrupoEmbalagem = 3;

}  // namespace

void GravarItensFormula(Area& area, const FormulaGravada& formula, const std::vector<MateriaPrima>& materias) {
    Context& ctx = area.ctx;
    long long itens = 0;
    long long embalagens = 0;
    for (const MateriaPrima& mp : materias) {
        const long long cdprin = mp.cdprin.asInt();
        long long grupo = area.produtos.BuscarGrupoProduto(ctx, cdprin);
        // The replacement comes before the type and cost lookups, so they and the written row all
        // use the same group.
        if (grupo == 0) grupo = 1;  // a product the target does not have

        if (area.grupos.BuscarTipoGrupo(ctx, grupo) == kGrupoEmbalagem) {
            // Packages and items are counted apart: an item, a package and an item get sequences
            // 1, 1 and 2.
            const Embalagem e{formula, mp, grupo, ++embalagens};
            ctx.target.sendRow(kEmbalagemFormula.insert(), kEmbalagemFormula.params(e));
            continue;
        }

        Item item{formula, mp};
        item.grupo = grupo;
        item.sequencia = ++itens;
        // The synonym is kept only if the lookup finds it for this product; otherwise the column
        // stays NULL.
        if (!mp.codigoSinonimo.isNull() &&
            area.sinonimos.BuscarSinonimo(ctx, cdprin, mp.codigoSinonimo.asInt()))
            item.sinonimo = mp.codigoSinonimo;
        // The first filled value wins. A QTREAL of 0 with a PC_FORMULA_ORC of 2.5 gives 2.5, and
        // with both missing the quantity is 1.
        item.quantidade = preenchido(mp.qtreal) ? mp.qtreal.asDouble()
                          : preenchido(mp.pcFormula) ? mp.pcFormula.asDouble()
                                                      : 1.0;
        item.precoReferencia = area.produtos.CalcularCustoReferencia(ctx, grupo, cdprin);

        // Kept in a variable because it serves twice: as the key of the unit table and, for
        // homeopathic units, as the method code.
        const std::string unida = text::upper(text::trim(mp.unida.asText()));
        const UnidadeItem u = unidadeItem(unida);
        item.unidade = u.sigla;
        // The form is tested first, so in a "C" or "SA" formula even a material marked "S" gets 1.
        // Materials matching neither test keep 0.
        if (formula.tipoFormaFarma == "C" || formula.tipoFormaFarma == "SA")
            item.calculo = 1;
        else if (mp.tpcmp.asText() == "S")
            item.calculo = 2;

        area.unidades.BuscarOuCriarUnidade(ctx, item.unidade);
        // A homeopathic text is stored in both roles: "CH" gives unit "ch" and method "CH". A
        // missing or zero DINAMIZACAO leaves that column NULL.
        if (u.metodo) {
            area.metodos.BuscarOuCriarMetodo(ctx, unida);
            item.metodo = unida;
            if (preenchido(mp.dinamizacao)) item.dinamizacao = mp.dinamizacao.asDouble();
        }
        ctx.target.sendRow(kItemFormulaVenda.insert(), kItemFormulaVenda.params(item));
    }
    // Counts are reported per formula, and a kind with no rows is not reported.
    if (itens > 0) ctx.registro.outra("itens gravados", itens);
    if (embalagens > 0) ctx.registro.outra("embalagens gravadas", embalagens);
}

// Both statements are prepared, since one formula may need either; migrar calls this before the
// first sale.
void PrepararItensFormula(TargetConnection& target) {
    target.prepareRow(kItemFormulaVenda.insert());
    target.prepareRow(kEmbalagemFormula.insert());
}

}  // namespace rd::vendas

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaItemFormulaVenda() { return vendas::kItemFormulaVenda.tabela(); }
requisitos::Tabela tabelaEmbalagemFormula() { return vendas::kEmbalagemFormula.tabela(); }

}  // namespace rd
