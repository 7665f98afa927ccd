#include "migration/engine/Migrations.h"

#include "migration/engine/Steps.h"
#include "migration/lots/Lotes.h"

namespace rd {
namespace lotes {

const char* const kDadosLote =
    "/* qu_DadosLote */\n"
    "select\n"
    "  cast(CD_EMPRESA as integer) as cdfil,\n"
    "  cast(CD_PRODUTO as integer) as cdpro,\n"
    "  cast(substring(NR_LOTE from 1 for 20) as varchar(20)) as nrlot,\n"
    "  cast(CD_FORNECEDOR as integer) as cdfnr,\n"
    "  DT_RECEBIMENTO as dtent,\n"
    "  DT_FABRICACAO as dtfab,\n"
    "  DT_VALIDADE as dtval,\n"
    "  cast(null as varchar(30)) as orlot,\n"
    "  case when FT_DILUICAO in (0, 1) then null else cast(FT_DILUICAO as numeric(12,4)) end as dilui,\n"
    "  case when NR_DENSIDADE = 0 then null else cast(NR_DENSIDADE as numeric(12,4)) end as densi,\n"
    "  cast(coalesce(QT_ESTOQUE, 0) as double precision) as estat,\n"
    "  case when QT_UTR_UI < 1 then null else cast(QT_UTR_UI as numeric(18,4)) end as PRO_CONV,\n"
    // Two exact numerics multiply into a scaled 64-bit integer (scale 8 for
    // these columns), which a count of many billions UFC overflows, and the
    // source then refuses the whole statement. So the size is told in
    // floating point first: the exact product where it fits, else the
    // floating one in a column of its own (a CASE of both would make every
    // product a floating one).
    "  case when coalesce(cast(QT_UFC as double precision) * TP_UNIDADE_UFC, 0) > 0\n"
    "        and cast(QT_UFC as double precision) * TP_UNIDADE_UFC < 9e10\n"
    "       then QT_UFC * TP_UNIDADE_UFC end as FATORUFC,\n"
    "  case when cast(QT_UFC as double precision) * TP_UNIDADE_UFC >= 9e10\n"
    "       then cast(QT_UFC as double precision) * TP_UNIDADE_UFC end as FATORUFCREAL,\n"
    "  ES_DINAMIZACAO as METODOLOTE,\n"
    "  NR_DINAMIZACAO as DINAMIZACAOLOTE,\n"
    "  case when ID_LOTE_USO = 'S' then 1 else 0 end as LOTEEMUSO\n"
    "from T_PRODUTO_LOTE\n"
    "where coalesce(QT_ESTOQUE, 0) > 0\n"
    "  and DT_VALIDADE >= current_date\n"
    "  and ((CD_EMPRESA = :codigofilial) or (:codigofilial = 0))\n"
    "order by CD_PRODUTO";

// A branch of 0 switches the query's branch filter off and reads the lots of all branches.
Params parametrosDadosLote(long long filialOrigem) { return {{"codigofilial", filialOrigem}}; }

// A NULL supplier code is asked for as 0.
Value fornecedorValidado(Context& ctx, CodigosExistentes& fornecedores, const Row& r) {
    return ValidarFornecedor(ctx, fornecedores, r["cdfnr"].asInt());
}

namespace {

// Rounded to 5 places; a value the rounding cannot give back is written as 0.
double quantidadeArredondada(const Row& r) {
    try {
        // For example, 1.234567 becomes 1.23457.
        const double q = Arredondar(r["estat"].asDouble(), 5, 0);
        // A result of 2e23 exceeds the limit and is written as 0.
        return q <= 1e23 ? q : 0;  // also false for NaN
    } catch (const std::exception&) {
        // A failed rounding costs only the quantity: the lot is still written and the walk goes
        // on.
        return 0;
    }
}

const ColumnMap<Lote> kLote("LOTE", {
    {"LOTEINTERNO", [](const Lote& l) { return l.interno; }},
    {"CODIGOGRUPO", [](const Lote& l) { return Value(l.produto.grupo); }},
    {"CODIGOPRODUTO", [](const Lote& l) { return Value(l.produto.codigo); }},
    {"LOTEFORNECEDOR", 20, [](const Lote& l) { return l.src["nrlot"]; }},
    {"CODIGOFORNECEDOR", [](const Lote& l) { return l.fornecedor; }},
    {"DATAENTRADALOTE", [](const Lote& l) { return dataOuZero(l.src["dtent"]); }},
    {"DATAFABRICACAOLOTE", [](const Lote& l) { return dataOuZero(l.src["dtfab"]); }},
    {"DATAVALIDADELOTE", [](const Lote& l) { return dataOuZero(l.src["dtval"]); }},
    {"PROCEDENCIALOTE", 30, [](const Lote& l) { return l.src["orlot"]; }},
    {"FATORCORRECAOLOTE", [](const Lote& l) { return l.src["dilui"]; }},
    {"DENSIDADELOTE", [](const Lote& l) { return l.src["densi"]; }},
    {"QUANTIDADELOTE", [](const Lote& l) { return Value(l.quantidade); }},
    {"QUANTIDADECOMPROMETIDALOTE", [](const Lote&) { return Value(0); }},
    {"CODIGOFILIAL", [](const Lote& l) { return l.filial; }},
    {"DINAMIZACAOLOTE"},
    {"METODOLOTE"},
    {"LOTEEMUSO", [](const Lote& l) { return l.src["LOTEEMUSO"]; }},
    {"FATORUFC", [](const Lote& l) { return l.src["FATORUFC"].isNull() ? l.src["FATORUFCREAL"] : l.src["FATORUFC"]; }},
    {"FATORUI", [](const Lote& l) { return l.src["PRO_CONV"]; }},
    {"FATORUTR", [](const Lote& l) { return l.src["PRO_CONV"]; }},
});

}  // namespace
}  // namespace lotes

void MigrarLotes(Context& ctx) {
    using namespace lotes;
    // No source branch is required, so an empty or non-numeric branch text counts as 0 and reads
    // every branch. The target branch is created when it is not there. Products of therapeutic
    // class 1 or 2 are skipped unless the page's option is checked.
    const Especie lotes{
        .funcionalidade = 7,
        .sufixo = "",
        .titulo = "Importar Lote",
        .nomeErro = "Migrar Lotes",
        .exigeFilialOrigem = false,
        .origem = kDadosLote,
        .parametros = parametrosDadosLote,
        .tipoGrupo = -1,
        .controlados = Controlados::ConformeOpcao,
        .criaFilial = true,
        .fornecedor = fornecedorValidado,
        .quantidade = quantidadeArredondada,
        .colunas = kLote,
    };
    MigrarEspecie(ctx, lotes);
}

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaLote() { return lotes::kLote.tabela(); }

}  // namespace rd
