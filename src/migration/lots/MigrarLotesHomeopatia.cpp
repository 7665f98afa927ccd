#include "migration/engine/Migrations.h"

#include "migration/catalogue/BuscasProduto.h"
#include "migration/engine/Steps.h"
#include "migration/lots/Lotes.h"
#include "data/Text.h"

namespace rd {
namespace lotes {
namespace {

// A table of another source layout: a source without it fails here.
const char* const kDadosLoteHomeopatia =
    "/* qu_DadosLoteHomeopatia */\n"
    "SELECT distinct\n"
    "  cdfil,\n"
    "  cdpro,\n"
    "  nrlot,\n"
    "  cast(null as integer) as cdfnr,\n"
    "  dtent,\n"
    "  dtent as dtfab,\n"
    "  dtval,\n"
    "  cast(null as varchar(15)) as orlot,\n"
    "  cast(null as double precision) as dilui,\n"
    "  cast(null as double precision) as densi,\n"
    "  cast(null as double precision) as estat,\n"
    "  cast(unihp as varchar(3)) as unihp,\n"
    "  cast(potencia as integer) as potencia,\n"
    "  cast(stlot as char(1)) as stlot\n"
    "from FC038A1\n"
    "where dtval >=:data\n"
    "  and cdfil =:codigofilial";

// The names must match the query's placeholders. The date is taken at each call, and a lot whose
// dtval equals it is still read.
Params parametrosHomeopatia(long long filialOrigem) { return {{"data", hoje()}, {"codigofilial", filialOrigem}}; }

// The supplier whose CNPJ is the row's text; an empty text names no supplier.
Value fornecedorPorCnpj(Context& ctx, CodigosExistentes&, const Row& r) {
    // The query gives cdfnr as NULL, which reads as an empty text, so the result is NULL and
    // MigrarEspecie falls back on the page's internal supplier.
    const std::string cnpj = r["cdfnr"].asText();
    return cnpj.empty() ? Value() : BuscarFornecedorPorCnpj(ctx, cnpj);
}

// The source's rows are distinct, not keyed: one lot number may come with
// several potencies.
std::string chaveHomeopatia(const Row& r) {
    return r["cdfil"].asText() + "|" + r["cdpro"].asText() + "|" + r["nrlot"].asText() + "|" + r["unihp"].asText() +
           "|" + r["potencia"].asText();
}

// Potency and method pass through unchanged, so NULL stays NULL. A status of "L" gives 1, and
// anything else, NULL included, gives NULL rather than 0.
const ColumnMap<Lote> kLoteHomeopatia(
    "LOTE", regrasSemTestes([](const Lote& l) { return l.src["potencia"]; },
                            [](const Lote& l) { return l.src["unihp"]; },
                            [](const Lote& l) { return l.src["stlot"].asText() == "L" ? Value(1) : Value(); }));

}  // namespace

// The query and its parameters are private to this file; these two functions let the requirement
// list use them.
const char* sqlDadosLoteHomeopatia() { return kDadosLoteHomeopatia; }
Params parametrosDadosLoteHomeopatia(long long filialOrigem) { return parametrosHomeopatia(filialOrigem); }

}  // namespace lotes

void MigrarLotesHomeopatia(Context& ctx) {
    using namespace lotes;
    const Especie homeopatia{
        .funcionalidade = 8,
        .sufixo = "H",
        .titulo = "Importar Lote Homeopatia",
        .nomeErro = "Migrar Lote Homeopatia",
        .exigeFilialOrigem = true,
        .origem = kDadosLoteHomeopatia,
        .parametros = parametrosHomeopatia,
        .tipoGrupo = 0,
        .controlados = Controlados::Importados,
        .criaFilial = false,
        .fornecedor = fornecedorPorCnpj,
        .quantidade = estoqueLido,
        .colunas = kLoteHomeopatia,
        .chave = chaveHomeopatia,
    };
    MigrarEspecie(ctx, homeopatia);
}

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaLoteHomeopatia() { return lotes::kLoteHomeopatia.tabela(); }

}  // namespace rd
