/*
 * Turns one source formula row and its raw materials into a FORMULAVENDA row. GravarFormulaVenda
 * fills a Formula with the values that need a lookup or a choice, going through the tables held in
 * Area, and kFormulaVenda then derives the columns from that struct and the source row. The same
 * column map supplies the insert text for preparing and sending and the table handed to the
 * pre-flight check, so a column is changed in one place. The returned FormulaGravada carries what
 * the item rows need, so this step has to run before GravarItensFormula.
 */
#include "migration/sales/Vendas.h"

#include "migration/engine/ColumnMap.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/TargetConnection.h"
#include "data/Text.h"

#include <map>

namespace rd::vendas {
namespace {

// The dose unit (upper-cased and trimmed source text).
std::string unidadeDose(const Value& v) {
    const std::string u = text::upper(text::trim(v.asText()));
    if (u == "LITRO") return "l";
    if (u == "MILILITRO") return "ml";
    // Any other text ends here, an empty one included. A NULL unit does not arrive, because the
    // caller skips such materials.
    return "g";
}

// The formula unit (upper-cased, not trimmed source text).
std::string unidadeFormula(const Value& v) {
    // Keys are upper case to match the upper-cased lookup. With no trimming, "grama" finds "g" but
    // "grama " with a trailing space falls back to "ml".
    static const std::map<std::string, std::string> tabela = {
        {"CH", "ml"},          {"GRAMA", "g"},      {"KILO", "kg"},      {"LITRO", "l"},
        {"MICROGRAMA", "mcg"}, {"MILIGRAMA", "mg"}, {"MILILITRO", "ml"}, {"UFC", "ufc"},
        {"UI", "ui"},          {"UNITARIO", "un"},
    };
    if (v.isNull()) return "ml";
    const auto it = tabela.find(text::upper(v.asText()));
    return it == tabela.end() ? "ml" : it->second;
}

// Holds the source row by reference, so it must not outlive the row. A Value that is never
// assigned stays NULL and is written that way.
struct Formula {
    const Row& src;
    long long numeroVenda = 0;
    long long numero = 0;
    Value dose, unidadeDose;
    Forma forma;
    std::string unidade;  // lower case
    Value paciente, medico, posologia;
    std::string etiqueta;

    bool tipo(long long t) const { return forma.tipo == t; }
    bool porCapsulas() const { return tipo(0); }
    // These two types must stay the same as in the tipoforma filter of kBaseVolumes, which later
    // overwrites the volume set here.
    bool capsulasPorVolume() const { return tipo(5) || tipo(6); }
    Value volumeBase() const {
        if (porCapsulas()) return Value();
        // That update touches only formulas with ITEMFORMULAVENDA rows; one without them keeps the
        // 10.
        if (capsulasPorVolume()) return Value(10);  // the items' sum replaces it after the last sale
        return src["VOLUME"];
    }
    // Only "g" and "ml" pass through; other units become the default of the form type. With "kg",
    // type 1 gives "g" and type 2 gives "ml", while type 0 has no unit at all.
    Value sigla() const {
        if (porCapsulas()) return Value();
        const bool gOuMl = unidade == "g" || unidade == "ml";
        if (tipo(1) || capsulasPorVolume()) return Value(gOuMl ? unidade : "g");
        return Value(gOuMl ? unidade : "ml");
    }
};

Value zero(const Formula&) { return Value(0); }
Value preco(const Formula& f) { return f.src["PRREAL"]; }

// The source QUANTIDADECAPSULASFORMULA lands in different columns by form type. A count of 30 goes
// to both capsule columns for type 0, to QUANTIDADEFORMULA for types 5 and 6, and nowhere for the
// rest.
const ColumnMap<Formula> kFormulaVenda("FORMULAVENDA", {
    {"NUMEROVENDA", [](const Formula& f) { return Value(f.numeroVenda); }},
    {"NUMEROFORMULA", [](const Formula& f) { return Value(f.numero); }},
    {"DOSEFORMULA", [](const Formula& f) { return f.dose; }},
    {"SIGLAUNIDADEDOSE", 10, [](const Formula& f) { return f.unidadeDose; }},
    {"USOFORMULA", 20, [](const Formula& f) { return f.forma.uso; }},
    {"CODIGOFORMA", [](const Formula& f) { return Value(f.forma.codigo); }},
    {"NUMEROREGISTROFORMULA", [](const Formula& f) { return f.src["NUMEROREGISTRO"]; }},
    {"IDPACIENTE", [](const Formula& f) { return f.paciente; }},
    {"CODIGOMEDICO", [](const Formula& f) { return f.medico; }},
    // A NULL date reads as the date-time value zero, which the target system shows as no date.
    {"DATAPREVISAOENTREGAFORMULA", [](const Formula& f) { return Value(f.src["DTRET"].asDateTime()); }},
    {"HORAPREVISAOENTREGAFORMULA", 5, [](const Formula&) { return Value("00:00"); }},
    {"OBSERVACAOFORMULA", [](const Formula& f) { return f.src["OBSERFIC"]; }},
    {"VOLUMEBASEFORMULA", [](const Formula& f) { return f.volumeBase(); }},
    {"QUANTIDADECAPSULASFORMULA",
     [](const Formula& f) { return f.porCapsulas() ? f.src["QUANTIDADECAPSULASFORMULA"] : Value(); }},
    {"QUANTIDADECALCULADACAPSULAS",
     [](const Formula& f) { return f.porCapsulas() ? f.src["QUANTIDADECAPSULASFORMULA"] : Value(); }},
    {"QUANTIDADEFORMULA",
     [](const Formula& f) { return f.capsulasPorVolume() ? f.src["QUANTIDADECAPSULASFORMULA"] : Value(); }},
    {"SIGLAUNIDADE", 10, [](const Formula& f) { return f.sigla(); }},
    {"TIPOFORMULA", zero},
    {"QUANTIDADEVEZESFORMULA", [](const Formula& f) { return f.src["QTFOR"]; }},
    {"CODIGOPOSOLOGIA", [](const Formula& f) { return f.posologia; }},
    {"VALORVENDAFORMULA", preco},
    {"VALORLIQUIDOFORMULA", preco},
    {"VALORLIQUIDOVENDAFORMULA", preco},
    {"VALORUNITARIOFORMULA", preco},
    {"VALOREMBALAGEMFORMULA", zero},
    {"VALOREXCIPIENTEFORMULA", zero},
    {"VALORCUSTOFORMULA", zero},
    {"VALORFORMAFORMULA", zero},
    {"VALORCOMPLEMENTOMINIMO", zero},
    {"VALORCUSTOASSOCIACAOFORMULA", zero},
    {"VALORASSOCIACAOFORMULA", zero},
    {"VALORACRESCIMOFORMULA", zero},
    {"VALORDESCONTOFORMULA", zero},
    {"PERCENTUALDESCONTOFORMULA", zero},
    {"PERCENTUALACRESCIMOFORMULA", zero},
    {"PERCENTUALCOMISSAOFORMULA", zero},
    {"VOLUMESEMQSPFORMULA", zero},
    {"VOLUMECAPSULAFORMULA", zero},
    {"IMPRESSAETIQUETAFORMULA", [](const Formula&) { return Value(1); }},
    {"ETIQUETAFORMULA", [](const Formula& f) { return Value(f.etiqueta); }},
    {"FATORPERDAPRODUTO", [](const Formula&) { return Value(1); }},
    {"USOCONTINUOFORMULA", zero},
    {"CODIGOTIPOCAPSULA"},
    {"GERAORDEMPRODUCAO"},
    {"VALIDADEFORMULA"},
    {"CODIGOETIQUETA"},
    {"VALORCUSTOEMBALAGEMFORMULA"},
    {"VALORCUSTOEXCIPIENTEFORMULA"},
    {"PREVISAOTERMINOUSOFORMULA"},
    {"IMPRESSAORDEMHOMEOPATIA"},
    {"CODIGOVISITADOR"},
    {"NOMEUSUARIOFORMULAVENDA"},
    {"FORMULACAO"},
    {"PREVENDAFORMULA"},
    {"NUMEROVENDACOPIA"},
    {"NUMEROFORMULACOPIA"},
    {"CODIGOFUNCIONARIOMANIPULACAO"},
});

}  // namespace

// Expects the sale's unit to be open already, since the lookups below may create rows that belong
// to it. The caller numbers the formulas of each sale from 1.
FormulaGravada GravarFormulaVenda(Area& area, const Row& f, const std::vector<MateriaPrima>& materias,
                                  long long numeroVenda, long long numero) {
    Context& ctx = area.ctx;
    Formula formula{f};
    formula.numeroVenda = numeroVenda;
    formula.numero = numero;

    // The dose: the first raw material that carries one.
    for (const MateriaPrima& m : materias) {
        // Both the dose and its unit are required, and the break below ignores later materials.
        // With doses NULL, 50 and 5, all having units, the formula gets 50; if none qualifies,
        // both columns stay NULL.
        if (m.dose.isNull() || m.unidadeDose.isNull()) continue;
        const std::string u = unidadeDose(m.unidadeDose);
        area.unidades.BuscarOuCriarUnidade(ctx, u);
        formula.dose = m.dose;
        formula.unidadeDose = u;
        break;
    }

    const std::string tipoFormaFarma = text::trim(f["TPFORMAFARMA"].asText());
    formula.forma = area.formas.buscar(ctx, tipoFormaFarma);

    formula.unidade = unidadeFormula(f["UNIVOL"]);
    // Unlike the dose unit, a missing formula unit is not created. If the target lacks "g", the
    // unit becomes "un", and sigla() then gives "ml" for a type 2 form instead of "g".
    if (!area.unidades.existe(ctx, formula.unidade)) formula.unidade = "un";
    formula.unidade = text::lower(formula.unidade);

    const Value& idPaciente = f["IDPACIENTE"];
    // A NULL, zero or negative patient number skips the lookup, so no patient is created and
    // IDPACIENTE stays NULL.
    if (!idPaciente.isNull() && idPaciente.asInt() > 0) {
        const long long id = area.pacientes.BuscarOuCriarPacienteVenda(
            ctx, PacienteOrigem{
                     .idPaciente = idPaciente.asInt(),
                     .codigoCliente = f["CODIGOCLIENTE"].asInt(),
                     .nome = text::trim(f["NOME"].asText()),
                     .nomeRotulo = text::trim(f["NOMEROTULO"].asText()),
                     .dataNascimento = Value(f["DATANASCIMENTO"].asDateTime()),
                     .genero = f["GENERO"].asInt(),
                     .rg = text::trim(f["RG"].asText()),
                     .cpfCnpj = text::trim(f["CPFCNPJ"].asText()),
                 });
        // An id that is not positive means no usable patient, and the column stays NULL.
        if (id > 0) formula.paciente = id;
    }

    const Value& medico = f["CODIGOMEDICO"];
    if (!medico.isNull() && medico.asInt() > 0)
        formula.medico = area.medicos.BuscarOuCriarMedico(ctx, medico.asInt(), f["NOM_MEDICO"]);

    // A blank text must not create a posology; the code then stays NULL.
    if (const std::string posologia = text::trim(f["POSOL"].asText()); !posologia.empty())
        formula.posologia = area.posologias.buscarOuCriar(ctx, posologia);

    // Passed untrimmed, in the same form in which migrar hands a block's labels to
    // AnteciparTextos.
    formula.etiqueta = NormalizarTextoLinha(ctx, f["DS_ROTULO"].asText());

    ctx.target.sendRow(kFormulaVenda.insert(), kFormulaVenda.params(formula));
    // The form text goes back as trimmed here because GravarItensFormula compares it with exact
    // codes; QTFOR becomes the package quantity.
    return FormulaGravada{numeroVenda, numero, tipoFormaFarma, f["QTFOR"]};
}

void PrepararFormulaVenda(TargetConnection& target) { target.prepareRow(kFormulaVenda.insert()); }

}  // namespace rd::vendas

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaFormulaVenda() { return vendas::kFormulaVenda.tabela(); }

}  // namespace rd
