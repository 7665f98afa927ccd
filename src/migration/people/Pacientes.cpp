#include "migration/engine/BatchCommit.h"
#include "migration/people/BuscasPessoa.h"
#include "migration/engine/CarregarDados.h"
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

namespace rd {
namespace {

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

const char* const kExistePaciente = "select count(idpaciente) as total from data.paciente where idpaciente =:idpaciente";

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
    {"NOME", [](const Paciente& p) { return rules::asRead(p.nome, 60); }},
    {"NOMEROTULO", [](const Paciente& p) { return rules::asRead(p.nomeRotulo, 30); }},
    {"NUMERODOCUMENTO"},
    {"ORGAOEXPEDIDOR"},
    {"DATAEXPEDICAO"},
    {"DATANASCIMENTO", [](const Paciente& p) { return p.src["DATANASCIMENTO"]; }},
    {"OBSERVACAO"},
    {"RG"},
    {"UFEXPEDIDOR"},
    {"CPFCNPJ", [](const Paciente& p) { return rules::documentOrNull(rules::asReadOrNull(p.src["CPFCNPJ"], 20), 18); }},
    {"GENERO"},
    {"ACAO"},
});

}  // namespace

void MigrarPacientes(Context& ctx) {
    // Failures before the guarded part reach the run.
    ResultSet pacientes = CarregarDados(ctx, kDadosPaciente);

    runGuarded(ctx, "Migrar Pacientes", "Erro ao importar pacientes!\r", [&] {
        ctx.ui.IniciarProgresso("Importar Paciente", std::to_string(pacientes.rowCount()));
        BatchCommit batch([&] { CommitWork(ctx); });
        long long walked = 0;
        for (Row row : pacientes) {
            ctx.ui.processEvents();
            const bool clienteExiste = ClienteExiste(ctx, row["CODIGOCLIENTE"].asInt());
            const bool pacienteExiste =
                ctx.target.query(kExistePaciente, {{"idpaciente", row["IDPACIENTE"].asInt()}}).first()["total"].asInt() != 0;
            if (clienteExiste && !pacienteExiste) {
                Paciente paciente{row, NormalizarTextoLinha(ctx, text::trim(row["NOME"].asText())),
                                  NormalizarTextoLinha(ctx, text::trim(row["NOMEROTULO"].asText()))};
                ctx.target.execute(kPaciente.insert(), kPaciente.params(paciente));
            }
            ++walked;
            ctx.ui.AvancarProgresso(walked);
            batch.rowWalked();
        }
        batch.finish();
        ctx.ui.FinalizarProgresso();

        ReiniciarSequencia(ctx, "PROXIMO_PACIENTE", BuscarMaiorCodigo(ctx, "PACIENTE", "IDPACIENTE") + walked);
        ctx.log.GravarLog("Migrar Pacientes", "Pacientes Encontrados: " + std::to_string(pacientes.rowCount()) +
                                                  " | Gravados: " + std::to_string(walked));
    });
}

}  // namespace rd
