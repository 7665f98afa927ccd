#include "migration/people/BuscasPessoa.h"
#include "migration/people/ConsultasOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/TextosNormalizados.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rd {
namespace {

// The rows are read by these aliases, so a renamed alias must be renamed in the code below too.
const char* const kDadosEspecialidade =
    "select\n"
    "  cast(CD_ESPECIALIZACAO as integer) as GEN_ID,\n"
    "  DS_ESPECIALIZACAO as GEN_DESC\n"
    "from T_ESPECIALIZACAO\n"
    "order by CD_ESPECIALIZACAO";

// The columns cast from null have no source field; of them only MED_GEN_ID_ESPECIALIDADE is read
// below. Names are shortened before the cast: a 60-character NM_MEDICO arrives with 50 characters,
// the length the column map allows.
const char* const kDadosMedico =
    "select\n"
    "  cast(CD_MEDICO as integer) as cod_medico,\n"
    "  cast(substring(NR_CRM from 1 for 10) as varchar(10)) as num_crm,\n"
    "  cast(substring(NM_MEDICO from 1 for 50) as varchar(50)) as nom_medico,\n"
    "  cast(DS_ENDERECO as varchar(50)) as end_medico,\n"
    "  cast(null as integer) as MED_GEN_ID_BAIRRO,\n"
    "  cast(NM_BAIRRO as varchar(50)) as BAIRRO,\n"
    "  cast(null as integer) as MED_GEN_ID_CIDADE,\n"
    "  cast(NM_CIDADE as varchar(50)) as CIDADE,\n"
    "  cast(null as integer) as MED_GEN_ID_UF,\n"
    "  cast(NM_UF as varchar(2)) as UF,\n"
    "  NR_CEP as CEP,\n"
    "  null as DDD,\n"
    "  cast(substring(NR_TELEFONE from 1 for 20) as varchar(20)) as FONE1,\n"
    "  cast(NR_TELEFONE_CELULAR as varchar(20)) as FONE2,\n"
    "  cast(null as varchar(20)) as FAX,\n"
    "  cast(null as integer) as MED_GEN_ID_ESPECIALIDADE,\n"
    "  cast(substring(DS_EMAIL from 1 for 60) as varchar(60)) as EMAIL,\n"
    "  cast(null as varchar(30)) as OBS,\n"
    "  cast(DT_ANIVERSARIO as varchar(30)) as DATANASC,\n"
    "  cast(null as integer) as MED_USR_ID_VISITADOR,\n"
    "  cast(null as varchar(30)) as CPF,\n"
    "  cast(null as varchar(30)) as RG,\n"
    "  cast(null as integer) as MED_GEN_ID_UF_REGISTRO,\n"
    "  cast(NM_UF_CONSELHO as varchar(2)) as est_crm\n"
    "from T_MEDICO\n"
    "order by CD_MEDICO";

// The links of every doctor, read once and handed out by doctor instead of
// one statement per doctor.
const char* const kDadosEspecialidadeMedico =
    "select\n"
    "  cast(CD_MEDICO as integer) as cod_medico,\n"
    "  cast(CD_ESPECIALIZACAO as integer) as cod_especialid\n"
    "from T_MEDICO_ESPECIALIZACAO\n"
    "where CD_ESPECIALIZACAO IS NOT NULL";

// The specialty and doctor checks, answered from the codes read once.
const char* const kEspecialidades = "select codigoespecialidade from especialidade";
const char* const kMedicos = "select codigomedico from medico";

// A link as one number: both codes are integers, so the doctor code times
// 2^32 plus the specialty code is unique and fits in 64 bits.
const char* const kVinculos =
    "select cast(codigomedico as bigint) * 4294967296 + codigoespecialidade from especialidademedico";
// Must compute exactly what the select above computes, or links already in the target would not be
// recognised. Doctor 2 with specialty 5 gives 2 * 4294967296 + 5 = 8589934597.
long long chaveVinculo(long long medico, long long especialidade) { return medico * 4294967296LL + especialidade; }

// The code is kept apart from the row because it is the parsed number, the same one the set of
// known specialties is asked for.
struct Especialidade {
    const Row& src;
    long long codigo;
};

const ColumnMap<Especialidade> kEspecialidade("ESPECIALIDADE", {
    {"CODIGOESPECIALIDADE", [](const Especialidade& e) { return Value(e.codigo); }},
    {"DESCRICAOESPECIALIDADE", 50, [](const Especialidade& e) { return rules::trimmed(e.src["GEN_DESC"], 50); }},
});

// The council type follows the specialty selector of the source, which the
// source statement always delivers as NULL.
Value tipoConselho(const Value& selector) {
    // Any selector outside the four cases gives "M": 48 gives "FI", 50 gives "M".
    switch (selector.asInt()) {
    case 18: return "O";
    case 49: return "MV";
    case 34: return "BM";
    case 48: return "FI";
    default: return "M";
    }
}

// Refers to the row being walked, so it is built and used within one pass of the loop. The codes
// stay empty when the source has no neighbourhood or city name.
struct Medico {
    const Row& src;
    Value bairro;
    Value cidade;
};

const ColumnMap<Medico> kMedico("medico", {
    {"CODIGOMEDICO", [](const Medico& m) { return m.src["cod_medico"]; }},
    {"NOMEMEDICO", 50, [](const Medico& m) { return rules::trimmed(m.src["nom_medico"], 50); }},
    {"ENDERECOMEDICO", 50, [](const Medico& m) { return rules::trimmed(m.src["end_medico"], 50); }},
    {"NUMEROENDERECOMEDICO"},
    {"COMPLEMENTOMEDICO"},
    {"CEPMEDICO", 8, [](const Medico& m) { return rules::cep(m.src["CEP"]); }},
    {"DDDTELEFONEMEDICO"},
    {"TELEFONEMEDICO", 20, [](const Medico& m) { return rules::asRead(m.src["FONE1"], 20); }},
    {"CELULARMEDICO"},
    {"CRMMEDICO", 10, [](const Medico& m) { return rules::trimmed(m.src["num_crm"], 10); }},
    {"ENDERECORESIDENCIALMEDICO"},
    {"NUMEROENDERECORESIDENCIAL"},
    {"CEPRESIDENCIALMEDICO"},
    {"DDDRESIDENCIALMEDICO"},
    {"TELEFONERESIDENCIALMEDICO"},
    {"NOMEROTULOMEDICO", 30, [](const Medico& m) { return rules::trimmed(m.src["nom_medico"], 30); }},
    {"CODIGOBAIRRO", [](const Medico& m) { return m.bairro; }},
    {"CODIGOCIDADE", [](const Medico& m) { return m.cidade; }},
    {"DDDCELULARMEDICO"},
    {"SIGLAESTADO", 2, [](const Medico& m) { return rules::siglaUF(m.src["UF"]); }},
    {"EMAILMEDICO", 60, [](const Medico& m) { return rules::asRead(m.src["EMAIL"], 60); }},
    {"DATAANIVERSARIOMEDICO"},
    {"SECRETARIAMEDICO"},
    {"TIPOCRMEDICO", [](const Medico& m) { return tipoConselho(m.src["MED_GEN_ID_ESPECIALIDADE"]); }},
    // Tested as read, stored trimmed.
    {"SIGLAESTADOCRMMEDICO", 2,
     [](const Medico& m) { return SiglaUFValida(m.src["est_crm"]) ? rules::trimmed(m.src["est_crm"], 2) : Value(); }},
});

const char* const kInsereVinculo =
    "insert into especialidademedico (codigomedico, codigoespecialidade, codigoespecialidademedico)\n"
    "values (:codigomedico, :codigoespecialidade, 1)";

// The code of a specialty as the source gives it, read as text; nullopt when
// it is no integer.
std::optional<long long> codigoLido(const Value& v) { return text::parseInteger(text::trim(v.asText())); }

// Adds every specialty it writes to the caller's set. The links are checked against that same set
// later, so this has to finish before the first doctor is handled.
void migrarEspecialidades(Context& ctx, CodigosExistentes& especialidades) {
    SourceCursor origem = ctx.source.open(kDadosEspecialidade);
    PercorrerBlocos(origem, [&](const ResultSet& bloco) {
        for (Row row : bloco) {
            // A specialty that cannot be read or is refused is left out without a word,
            // so its insert is waited for here.
            try {
                // Surrounding blanks are dropped before parsing, so " 12 " reads as 12.
                std::optional<long long> codigo = codigoLido(row["GEN_ID"]);
                if (!codigo || especialidades.contem(ctx, *codigo)) continue;
                ctx.target.execute(kEspecialidade.insert(), kEspecialidade.params({row, *codigo}));
                // Reached only when the insert was accepted, since a refusal throws past it. A
                // refused specialty thus stays unknown, and the links that name it are skipped as
                // well.
                especialidades.inserido(*codigo);
            } catch (const std::exception&) {
            }
        }
    });
}

// The source links of each doctor, in the order the source gives them.
using VinculosOrigem = std::unordered_map<long long, std::vector<Value>>;

// Groups the links by doctor in one pass: the rows (7,3), (9,1), (7,4) become 7 with 3 and 4, and
// 9 with 1. A doctor without links has no entry. The specialty codes stay as read and are parsed
// only when a link is about to be written.
VinculosOrigem lerVinculos(Context& ctx) {
    VinculosOrigem vinculos;
    SourceCursor origem = ctx.source.open(kDadosEspecialidadeMedico);
    PercorrerBlocos(origem, [&](const ResultSet& bloco) {
        for (Row link : bloco) vinculos[link["cod_medico"].asInt()].push_back(link["cod_especialid"]);
    });
    return vinculos;
}

// Expects the insert of the doctor to have been sent already. Each source code is judged on its
// own, so one bad link does not stop those after it.
void migrarVinculos(Context& ctx, long long medico, const std::vector<Value>& especialidadesDoMedico,
                    CodigosExistentes& especialidades, CodigosExistentes& vinculos) {
    for (const Value& codigoOrigem : especialidadesDoMedico) {
        // Likewise a link that cannot be read, names an unknown specialty, is
        // already there (the same link twice in the source) or is refused.
        std::optional<long long> especialidade = codigoLido(codigoOrigem);
        if (!especialidade || !especialidades.contem(ctx, *especialidade)) continue;
        // The set holds the links found in the target and those sent in this run, so of two equal
        // source links only the first is sent.
        if (vinculos.contem(ctx, chaveVinculo(medico, *especialidade))) continue;
        ctx.target.sendSkippingRefusal(kInsereVinculo,
                                       {{"codigomedico", medico}, {"codigoespecialidade", *especialidade}});
        // Noted right after the send whether or not the target accepts the link, so a repeated one
        // is not tried again.
        vinculos.inserido(chaveVinculo(medico, *especialidade));
    }
}

}  // namespace

void MigrarMedicos(Context& ctx) {
    runGuarded(ctx, "Migrar Medicos", "Erro ao migrar medicos !\r", [&] {
        CodigosExistentes especialidades(kEspecialidades);
        migrarEspecialidades(ctx, especialidades);

        long long bairros = ProximoBairro(ctx);
        long long cidades = ProximaCidade(ctx);

        SourceCursor medicos = AbrirDados(ctx, kDadosMedico);
        const long long encontrados = medicos.count();
        ctx.ui.IniciarProgresso("Importar Médicos", std::to_string(encontrados));

        // A doctor is whole with its links, which may reach the server in a
        // later segment: what an interrupted run left of the last block of
        // doctors it opened goes before the doctors already there are read.
        Reconhecimento ja(ctx, "Medico", "MEDICO", "CODIGOMEDICO::text");
        ja.unidadesDeVariasLinhas(
            [&ctx](const std::vector<std::string>& codigos) {
                const Params p{{"CODIGOS", TextosNormalizados::arrayLiteral(codigos)}};
                for (const char* tabela : {"ESPECIALIDADEMEDICO", "MEDICO"})
                    ctx.target.execute(std::string("delete from ") + tabela +
                                           " where CODIGOMEDICO = any(cast(:CODIGOS as integer[]))",
                                       p);
            },
            true);
        ja.carregar();
        CodigosExistentes existentes(kMedicos);
        CodigosExistentes vinculos(kVinculos);
        std::optional<VinculosOrigem> vinculosOrigem;
        long long walked = 0;
        PercorrerBlocos(medicos, [&](const ResultSet& bloco) {
            // The block's doctors are chosen first, so that their records go
            // in one row ahead of them; a row that fails the area ends the
            // choice, the doctors before it are written and its failure stands.
            struct Plano {
                Row row;
                bool grava = false;
                Value bairro, cidade;
            };
            std::vector<Plano> planos;
            std::vector<std::pair<std::string, std::string>> registros;
            std::exception_ptr falha;
            for (Row row : bloco) {
                Plano& p = planos.emplace_back(Plano{row});
                try {
                    const long long codigo = row["cod_medico"].asInt();
                    // A doctor already present keeps what it has, links included.
                    if (existentes.contem(ctx, codigo)) {
                        ctx.registro.ignorada("médico já existe no Solenne");
                        continue;
                    }
                    if (!row["BAIRRO"].isNull()) p.bairro = BuscarOuCriarBairro(ctx, row["BAIRRO"].asText(), bairros);
                    if (!row["CIDADE"].isNull()) p.cidade = BuscarOuCriarCidade(ctx, row["CIDADE"].asText(), cidades);
                    if (!vinculosOrigem) vinculosOrigem = lerVinculos(ctx);
                    existentes.inserido(codigo);
                    p.grava = true;
                    registros.emplace_back(std::to_string(codigo), std::to_string(codigo));
                } catch (...) {
                    planos.pop_back();
                    falha = std::current_exception();
                    break;
                }
            }
            bool registrados = false;
            for (const Plano& p : planos) {
                ctx.ui.processEvents();
                if (p.grava) {
                    if (!registrados) ja.registrarBloco(registros);
                    registrados = true;
                    const long long codigo = p.row["cod_medico"].asInt();
                    const Medico medico{p.row, p.bairro, p.cidade};
                    ctx.target.send(kMedico.insert(), kMedico.params(medico));
                    auto links = vinculosOrigem->find(codigo);
                    if (links != vinculosOrigem->end())
                        migrarVinculos(ctx, codigo, links->second, especialidades, vinculos);
                    ctx.registro.gravada();
                }
                ++walked;
                ctx.ui.AvancarProgresso(walked);
            }
            if (falha) std::rethrow_exception(falha);
        });
        ja.concluir();
        ctx.target.commit();
        ctx.ui.FinalizarProgresso();

        ReiniciarSequencia(ctx, "PROXIMO_MEDICO",
                           ProximoCodigo(BuscarMaiorCodigo(ctx, "MEDICO", "CODIGOMEDICO"), walked));
        ctx.log.GravarLog("Migrar Medico", "Medicos Encontrados: " + std::to_string(encontrados) +
                                               " | Gravados: " + std::to_string(walked));
        MigrationControl(ctx.target, ctx.ui).MarcarImportado(4);
    });
}

// These functions hand out the constants used above, not copies; the texts live as long as the
// program and callers must not free them.
const char* sqlDadosEspecialidade() { return kDadosEspecialidade; }
const char* sqlDadosMedico() { return kDadosMedico; }
const char* sqlDadosEspecialidadeMedico() { return kDadosEspecialidadeMedico; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaEspecialidade() { return kEspecialidade.tabela(); }
requisitos::Tabela tabelaMedico() { return kMedico.tabela(); }

}  // namespace rd
