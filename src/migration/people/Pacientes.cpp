/*
 * Copies the source patients with status 'A' into PACIENTE, leaving out those whose client the
 * target lacks or whose id it already has. Each block is walked twice: the first pass gathers the
 * names of the rows that will be written and hands them over together, the second cleans, inserts
 * or skips row by row. The set of known ids grows with each insert, so it also guards against ids
 * repeated within the run. Once the blocks are done the batch is closed, the sequence restarted
 * and the totals logged.
 */
#include "migration/engine/BatchCommit.h"
#include "migration/people/ConsultasOrigem.h"
#include "migration/people/BuscasPessoa.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <string>
#include <vector>

namespace rd {
namespace {

// Both names are cut from NM_PACIENTE: a name of 45 characters arrives whole in NOME and as its
// first 30 in NOMEROTULO. Patients of the same client come in no fixed order, as only CD_CLIENTE
// is sorted.
const char* const kDadosPaciente =
    "select\n"
    "  CD_PACIENTE as IDPACIENTE,\n"
    "  CD_CLIENTE as CODIGOCLIENTE,\n"
    "  substring(NM_PACIENTE from 1 for 60) as NOME,\n"
    "  substring(NM_PACIENTE from 1 for 30) as NOMEROTULO,\n"
    "  DT_NASCIMENTO as DATANASCIMENTO,\n"
    "  case when (ID_SEXO = 'M') then 0\n"
    "  when (ID_SEXO = 'F') then 1\n"
    "  else null end as GENERO,\n"
    "  NR_RG as RG,\n"
    "  NR_CPF as CPFCNPJ\n"
    "from T_PACIENTE\n"
    "where ID_SITUACAO = 'A'\n"
    "order by CD_CLIENTE";

// The patient check, answered from the ids read once.
const char* const kPacientesExistentes = "select idpaciente from data.paciente";

// Lives for one insert: src refers to the loop's row, so a Paciente must not be kept beyond that
// iteration.
struct Paciente {
    const Row& src;
    std::string nome;        // trimmed and cleaned by the server
    std::string nomeRotulo;  // likewise
};

// Gender and identity number come with the source row but were never carried
// over; they stay NULL.
const ColumnMap<Paciente> kPaciente("PACIENTE", {
    {"IDPACIENTE", [](const Paciente& p) { return p.src["IDPACIENTE"]; }},
    {"CODIGOCLIENTE", [](const Paciente& p) { return p.src["CODIGOCLIENTE"]; }},
    {"NOME", 60, [](const Paciente& p) { return rules::asRead(p.nome, 60); }},
    {"NOMEROTULO", 30, [](const Paciente& p) { return rules::asRead(p.nomeRotulo, 30); }},
    {"NUMERODOCUMENTO"},
    {"ORGAOEXPEDIDOR"},
    {"DATAEXPEDICAO"},
    {"DATANASCIMENTO", [](const Paciente& p) { return p.src["DATANASCIMENTO"]; }},
    {"OBSERVACAO"},
    {"RG"},
    {"UFEXPEDIDOR"},
    {"CPFCNPJ", 18, [](const Paciente& p) { return rules::documentOrNull(rules::asReadOrNull(p.src["CPFCNPJ"], 20), 18); }},
    {"GENERO"},
    {"ACAO"},
});

}  // namespace

// Run before the clients are in the target, this skips their patients. A second run adds just the
// missing ids and does not update patients already there.
void MigrarPacientes(Context& ctx) {
    runGuarded(ctx, "Migrar Pacientes", "Erro ao importar pacientes!\r", [&] {
        SourceCursor pacientes = AbrirDados(ctx, kDadosPaciente);
        const long long encontrados = pacientes.count();
        ctx.ui.IniciarProgresso("Importar Paciente", std::to_string(encontrados));
        CodigosExistentes clientes = CodigosClientes();
        CodigosExistentes existentes(kPacientesExistentes);
        // Asked in both passes, and the answer may change in between: if id 7 comes twice in a
        // block, both rows pass at first, but in the second pass the first is inserted and the
        // other is refused.
        const auto entra = [&](const Row& row) {
            const bool clienteExiste = clientes.contem(ctx, row["CODIGOCLIENTE"].asInt());
            const bool pacienteExiste = existentes.contem(ctx, row["IDPACIENTE"].asInt());
            return clienteExiste && !pacienteExiste;
        };
        BatchCommit batch([&] { CommitWork(ctx); });
        ctx.target.prepareRow(kPaciente.insert());
        long long walked = 0;
        PercorrerBlocos(pacientes, [&](const ResultSet& bloco) {
            std::vector<std::string> nomes;
            for (Row row : bloco) {
                if (!entra(row)) continue;
                // A blank name is not sent to the server at all.
                for (const char* coluna : {"NOME", "NOMEROTULO"})
                    if (std::string nome = text::trim(row[coluna].asText()); !nome.empty()) nomes.push_back(nome);
            }
            // The texts are trimmed here just as in the second pass, so the names asked for there
            // are the ones announced here.
            AnteciparTextos(ctx, nomes);

            for (Row row : bloco) {
                ctx.ui.processEvents();
                if (entra(row)) {
                    Paciente paciente{row, NormalizarTextoLinha(ctx, text::trim(row["NOME"].asText())),
                                      NormalizarTextoLinha(ctx, text::trim(row["NOMEROTULO"].asText()))};
                    ctx.target.sendRowAlone(kPaciente.insert(), kPaciente.params(paciente));
                    existentes.inserido(row["IDPACIENTE"].asInt());
                    ctx.registro.gravada();
                } else {
                    // With the row refused, a known client can only mean that the patient is
                    // already there. If both checks fail, the missing client is the reason
                    // recorded.
                    ctx.registro.ignorada(clientes.contem(ctx, row["CODIGOCLIENTE"].asInt()) ? "paciente já existe no Solenne"
                                                                                           : "sem cliente no Solenne");
                }
                // Skipped rows count too, so the progress reaches the total found.
                ++walked;
                ctx.ui.AvancarProgresso(walked);
                batch.rowWalked();
            }
        });
        batch.finish();
        ctx.ui.FinalizarProgresso();

        ReiniciarSequencia(ctx, "PROXIMO_PACIENTE",
                           ProximoCodigo(BuscarMaiorCodigo(ctx, "PACIENTE", "IDPACIENTE"), walked));
        ctx.log.GravarLog("Migrar Pacientes", "Pacientes Encontrados: " + std::to_string(encontrados) +
                                                  " | Gravados: " + std::to_string(walked));
    });
}

const char* sqlDadosPaciente() { return kDadosPaciente; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaPaciente() { return kPaciente.tabela(); }

}  // namespace rd
