/*
 * Turns one product source row into the values for the PRODUTO columns. ler copies the columns as
 * they come, without interpreting them; the const methods convert them afterwards, so an
 * unreadable value is dealt with only where it is used. Those methods change no field and can be
 * called in any order once ler has run. The quotes for precoReferencia come separately, from
 * Cotacoes::ler.
 */
#include "migration/catalogue/ProdutoOrigem.h"

#include "migration/engine/Options.h"
#include "migration/engine/Steps.h"
#include "data/DbError.h"
#include "data/ResultSet.h"
#include "data/Text.h"

#include <stdexcept>

namespace rd {
namespace {

// The aliases are what ProdutoOrigem::ler looks up, so they change together. CAIXA becomes 'cx' in
// UNIDA but 'un' in UNIDM, which has no branch for it. A VL_CUSTO of 10 with a PC_LUCRO of 50
// gives a PRVEN of 15; a NULL in either makes PRVEN NULL, which preco reads as 0. The left joins
// keep products that have no tax or controlled-substance row.
const std::string kDadosProduto =
    "/* qu_DadosProduto */\n"
    "SELECT\n"
    // The group code takes every small integer (up to "-32768"): a shorter
    // cast refuses the whole statement at the first product of a wider code,
    // where such a product is only passed over for want of its group.
    "  cast(cast(P.CD_GRUPO as integer) as varchar(6)) as GRUPO,\n"
    "  cast(P.CD_PRODUTO as integer) as CDPRO,\n"
    "  cast(P.DS_PRODUTO as varchar(50)) as DESCR,\n"
    "  cast(substring(P.DS_PRODUTO from 1 for 30) as varchar(30)) as DESCRDET,\n"
    "  cast(substring(P.DS_PRODUTO from 1 for 30) as varchar(30)) as DESCRPRD,\n"
    "  cast('0' as varchar(1)) as SETOR,\n"
    "  cast(case upper(P.TP_UNIDADE)\n"
    "         when 'GRAMA' then 'g'\n"
    "         when 'KILO' then 'kg'\n"
    "         when 'LITRO' then 'l'\n"
    "         when 'MICROGRAMA' then 'mcg'\n"
    "         when 'MILIGRAMA' then 'mg'\n"
    "         when 'MILILITRO' then 'ml'\n"
    "         when 'CAIXA' then 'cx'\n"
    "         else 'un'\n"
    "       end as varchar(3)) as UNIDA,\n"
    "  cast(case upper(P.TP_UNIDADE)\n"
    "         when 'GRAMA' then 'g'\n"
    "         when 'KILO' then 'kg'\n"
    "         when 'LITRO' then 'l'\n"
    "         when 'MICROGRAMA' then 'mcg'\n"
    "         when 'MILIGRAMA' then 'mg'\n"
    "         when 'MILILITRO' then 'ml'\n"
    "         else 'un'\n"
    "       end as varchar(3)) as UNIDM,\n"
    "  cast(null as double precision) as FATORUI,\n"
    "  cast(P.VL_CUSTO as double precision) as PRCOM,\n"
    "  cast(P.VL_CUSTO as double precision) as PRCOMN,\n"
    "  cast(P.VL_CUSTO + (P.VL_CUSTO * (P.PC_LUCRO / 100)) as double precision) as PRVEN,\n"
    "  cast(P.PC_LUCRO as double precision) as FATOR_PRECO,\n"
    "  cast(P.QT_MINIMA as double precision) as EST_MIN,\n"
    "  cast(P.QT_MAXIMA as double precision) as EST_MAX,\n"
    "  cast(P.FT_DILUICAO as double precision) as DILUICAO,\n"
    "  cast(0 as integer) as CLASSE,\n"
    "  cast('' as varchar(1)) as CLASSETERAP,\n"
    "  cast('' as varchar(1)) as CDCAS,\n"
    "  cast(null as double precision) as DOMAX,\n"
    "  cast(null as double precision) as DOMAXD,\n"
    "  cast('B' as varchar(1)) as MOEDA,\n"
    "  cast('' as varchar(300)) as OBS_ROTULO,\n"
    "  cast(P.DS_PROCEDIMENTO as varchar(2000)) as COMPLEMENTO,\n"
    "  cast('' as varchar(300)) as MENS_AVISO_REC,\n"
    "  cast('' as varchar(14)) as CDFNR,\n"
    "  cast(P.CD_DCB as varchar(15)) as CDDCB,\n"
    "  cast(P.DT_ULT_ALT_PRECO as date) as DTCOM,\n"
    "  cast(TP_PSICOTROPICO as varchar(2)) as PORTA,\n"
    "  cast(P.NR_NCM as varchar(8)) as CLFISC,\n"
    "  cast(P.NR_DENSIDADE as double precision) as DENSIDADE,\n"
    "  cast(T.PC_TRIBUTACAO as numeric(18,5)) as ALIQUOTAICMS,\n"
    "  cast(P.TP_TRIBUTACAO as varchar(30)) as CST,\n"
    "  cast(P.CD_BARRA as varchar(14)) as EAN,\n"
    "  cast(P.CD_PRODUTO as integer) as PRO_PRO_ID\n"
    "FROM T_PRODUTO P\n"
    "LEFT JOIN T_TRIBUTACAO T ON (P.CD_TRIBUTACAO = T.CD_TRIBUTACAO)\n"
    "LEFT JOIN T_PRODUTO_PSICOTROPICO LC ON (P.CD_PSICOTROPICO = LC.CD_PSICOTROPICO)\n"
    "ORDER BY CD_GRUPO, CD_PRODUTO";

// NULL is tested first, so asText is reached only with a value; spaces alone count as blank.
bool blank(const Value& v) { return v.isNull() || text::trim(v.asText()).empty(); }

// The fallback of 1 leaves prices unchanged when precoReferencia multiplies by it. A quote that
// reads as 0 is a number and passes through as 0.
double cotacao(const Options& options, const std::string& controle) {
    const std::optional<double> v = text::parseNumber(options.text(controle));
    return v ? *v : 1.0;
}

// (v - c) * 100 / c, refusing the division by zero a zero quote causes.
double fatorReferencia(double c, double v) {
    // Floating-point division would give an infinity or NaN instead of an error, so zero is tested
    // by hand. A cost of 40 and a sale price of 50 give (50 - 40) * 100 / 40 = 25.
    if (c == 0) throw std::domain_error("Divisão por zero no cálculo do fator de referência");
    return (v - c) * 100 / c;
}

}  // namespace

Cotacoes Cotacoes::ler(const Options& options) {
    Cotacoes c;
    c.dolar = cotacao(options, "ed_Dolar");
    c.paralelo = cotacao(options, "ed_Paralelo");
    return c;
}

const std::string& ProdutoOrigem::sqlDadosProduto() { return kDadosProduto; }

// Access by name frees the queries to order their columns as they like: FATOR_PRECO follows PRVEN
// in one and CDCAS in the other.
ProdutoOrigem ProdutoOrigem::ler(const Row& r) {
    ProdutoOrigem p;
    p.grupo = r["GRUPO"];
    p.cdpro = r["CDPRO"];
    p.descr = r["DESCR"];
    p.descrdet = r["DESCRDET"];
    p.descrprd = r["DESCRPRD"];
    p.setor = r["SETOR"];
    p.unida = r["UNIDA"];
    p.unidm = r["UNIDM"];
    p.fatorui = r["FATORUI"];
    p.prcom = r["PRCOM"];
    p.prcomn = r["PRCOMN"];
    p.prven = r["PRVEN"];
    p.fatorPreco = r["FATOR_PRECO"];
    p.estMin = r["EST_MIN"];
    p.estMax = r["EST_MAX"];
    p.diluicao = r["DILUICAO"];
    p.classe = r["CLASSE"];
    p.classeterap = r["CLASSETERAP"];
    p.cdcas = r["CDCAS"];
    p.domax = r["DOMAX"];
    p.domaxd = r["DOMAXD"];
    p.moeda = r["MOEDA"];
    p.obsRotulo = r["OBS_ROTULO"];
    p.complemento = r["COMPLEMENTO"];
    p.mensAvisoRec = r["MENS_AVISO_REC"];
    p.cdfnr = r["CDFNR"];
    p.cddcb = r["CDDCB"];
    p.dtcom = r["DTCOM"];
    p.porta = r["PORTA"];
    p.clfisc = r["CLFISC"];
    p.densidade = r["DENSIDADE"];
    p.aliquotaIcms = r["ALIQUOTAICMS"];
    p.cst = r["CST"];
    p.ean = r["EAN"];
    p.proProId = r["PRO_PRO_ID"];
    return p;
}

// Only a failed conversion becomes 0; other exceptions go on to the caller.
double ProdutoOrigem::preco(const Value& v) {
    try {
        return v.asDouble();
    } catch (const ConversionError&) {
        return 0;
    }
}

double ProdutoOrigem::precoArredondado(const Value& v) {
    // A price that cannot be rounded counts as one that cannot be read.
    try {
        // For example, 12.345678 becomes 12.34568. The limit is applied to the rounded value.
        const double c = Arredondar(preco(v), 5, 0);
        return c > 1e23 ? 0 : c;
    } catch (const ConversionError&) {
        return 0;
    }
}

PrecoReferencia ProdutoOrigem::precoReferencia(double c, double v, const Cotacoes& cotacoes) const {
    PrecoReferencia r;
    // Cost and factor keep their defaults of 0 but count as defined, so both columns are to be
    // written as 0. This test comes first, so a row with neither price ends here as well.
    if (v == 0) {
        r.definido = true;
        return r;
    }
    // Without a cost the sale price takes its place and the factor stays 0. This also keeps a zero
    // divisor away from the B and C branch.
    if (c == 0) {
        r.definido = true;
        r.custo = v;
        return r;
    }
    const std::string m = moeda.asText();
    if (m == "B" || m == "C") {
        r.definido = true;
        r.custo = c;
        r.fator = fatorReferencia(c, v);
    } else if (m == "D" || m == "P") {
        // Here c and v have served only for the zero tests above; the amounts come again from
        // PRCOM and PRVEN, without any rounding already in c and v. With prices 10 and 15 and a
        // quote of 5, the cost is 50 and the factor (75 - 50) * 100 / 50 = 50: the quote scales
        // the cost but cancels out of the factor.
        const double q = m == "D" ? cotacoes.dolar : cotacoes.paralelo;
        const double cq = preco(prcom) * q;
        const double vq = preco(prven) * q;
        r.definido = true;
        r.custo = cq;
        r.fator = fatorReferencia(cq, vq);
    }
    return r;
}

std::string ProdutoOrigem::unidadeBusca() const { return text::lower(text::trim(unida.asText())); }

UnidadesProduto ProdutoOrigem::unidades(bool unidadeCadastrada) const {
    UnidadesProduto u;
    // An unregistered unit becomes "un" in both columns, and doseMaxima stays NULL even if DOMAX
    // has a value.
    if (!unidadeCadastrada) {
        u.sigla = Value("un");
        u.siglaEstoque = Value("un");
        return u;
    }
    const std::string medida = text::trim(unidm.asText());
    const bool temUnidade = !text::trim(unida.asText()).empty();
    double dose = 0;
    try {
        dose = domax.asDouble();
    } catch (const ConversionError&) {
        dose = 0;
    }
    // A maximum dose is expressed in UNIDM, so only a usable dose and measure bring that unit in.
    // UNIDM "MG", DOMAX 50 and UNIDA "kg" give "mg", a dose of 50 and the stock unit "kg"; with
    // DOMAX 0, or "%" as the measure, both units are "kg" and the dose stays NULL.
    if (!medida.empty() && medida != "%" && dose != 0) {
        u.sigla = Value(text::lower(medida));
        u.doseMaxima = domax;
    } else if (temUnidade) {
        u.sigla = Value(unidadeBusca());
    }
    if (temUnidade) u.siglaEstoque = Value(unidadeBusca());
    return u;
}

// Only "ml", in any case and with spaces around it, gives 0; litres ("l") give 1.
int ProdutoOrigem::calculo() const { return text::upper(text::trim(unida.asText())) == "ML" ? 0 : 1; }

// A factor that cannot be read counts as none, since preco turns it into 0.
bool ProdutoOrigem::temDiluicao() const { return !diluicao.isNull() && preco(diluicao) != 0; }

Value ProdutoOrigem::codigoBarra() const {
    if (blank(ean)) return Value();
    return Value(text::trim(ean.asText()));
}

std::string ProdutoOrigem::codigoDcb() const { return text::trim(cddcb.asText()); }
std::string ProdutoOrigem::codigoNcm() const { return text::trim(clfisc.asText()); }
// Trimmed before the cut, so leading spaces do not use up the 20 characters.
std::string ProdutoOrigem::codigoCas() const { return text::left(text::trim(cdcas.asText()), 20); }
std::string ProdutoOrigem::portaAparada() const { return text::trim(porta.asText()); }

// A rate of 0 is still a rate and gives 0; only NULL or blank gives 1.
int ProdutoOrigem::situacaoTributaria() const { return blank(aliquotaIcms) ? 1 : 0; }

double ProdutoOrigem::aliquota() const {
    if (aliquotaIcms.isNull()) return 0;
    // Numeric values are used directly. Text, such as the varchar ALIQUOTAICMS of the
    // finished-products query, has to be parsed.
    if (aliquotaIcms.type() == ValueType::Double || aliquotaIcms.type() == ValueType::Int)
        return aliquotaIcms.asDouble();
    const std::optional<double> v = text::parseNumber(text::trim(aliquotaIcms.asText()));
    return v ? *v : 0;
}

double ProdutoOrigem::densidadeValor() const { return preco(densidade); }

std::string ProdutoOrigem::observacao() const {
    std::string obs = blank(obsRotulo) ? std::string() : text::trim(obsRotulo.asText());
    // "A" and "B" give "A\r\nB". When OBS_ROTULO is blank the text begins with the line break,
    // which the last trim is there to remove.
    if (!blank(complemento)) obs += "\r\n" + text::trim(complemento.asText());
    return text::trim(obs);
}

std::string ProdutoOrigem::observacaoVenda() const {
    return blank(mensAvisoRec) ? std::string() : text::trim(mensAvisoRec.asText());
}

}  // namespace rd
