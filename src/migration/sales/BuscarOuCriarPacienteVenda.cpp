/*
 * Finds the patient of a sale by id or creates it by one of two statements. When the target has
 * the client, documents, birth date and gender are copied from the CLIENTE row; otherwise they
 * come from the sale's own data. The set of clients belongs to the caller, while the patient ids
 * are kept here.
 */
#include "migration/sales/BuscasVenda.h"

#include "migration/engine/ValueRules.h"
#include "data/TargetConnection.h"

namespace rd::vendas {
namespace {

// Names no CODIGOCLIENTE, since the target has no such client to point to.
const char* const kPacienteSemCliente =
    "insert into PACIENTE (IDPACIENTE, NOME, NOMEROTULO, DATANASCIMENTO, RG, CPFCNPJ, GENERO)\n"
    "values (:IDPACIENTE, :NOME, :NOMEROTULO, :DATANASCIMENTO, :RG, :CPFCNPJ, :GENERO)";

// The client's documents and birth date, not the patient's own.
const char* const kPacienteDoCliente =
    "insert into PACIENTE (IDPACIENTE, CODIGOCLIENTE, NOME, NOMEROTULO, NUMERODOCUMENTO, ORGAOEXPEDIDOR,\n"
    "  DATAEXPEDICAO, DATANASCIMENTO, RG, UFEXPEDIDOR, CPFCNPJ, GENERO, OBSERVACAO, ACAO)\n"
    "select :IDPACIENTE, C.CODIGOCLIENTE, :NOME, :NOMEROTULO, C.NUMERODOCUMENTOCLIENTE, C.ORGAOEXPEDIDORCLIENTE,\n"
    "  C.DATAEXPEDICAOCLIENTE, C.DATANASCIMENTOCLIENTE, C.RGCLIENTE, C.UFEXPEDIDORCLIENTE, C.CPFCNPJCLIENTE,\n"
    "  C.GENERO, null, null\n"
    "from CLIENTE C\n"
    "where C.CODIGOCLIENTE = :CODIGOCLIENTE";

}  // namespace

// Returns the id it was given in either case; an existing patient is left as it is, even if the
// sale brings other data.
long long Pacientes::BuscarOuCriarPacienteVenda(Context& ctx, const PacienteOrigem& p) {
    const bool clienteExiste = clientes_.contem(ctx, p.codigoCliente);
    if (pacientes_.contem(ctx, p.idPaciente)) return p.idPaciente;
    const Value nome = rules::asRead(p.nome, 60);
    const Value nomeRotulo = rules::asRead(p.nomeRotulo, 30);
    if (clienteExiste) {
        // An insert from a select writes no row when the client is not found, hence the check
        // beforehand. Only the names are taken from p here; its birth date, documents and gender
        // go unused.
        ctx.target.send(kPacienteDoCliente, {{"IDPACIENTE", p.idPaciente},
                                             {"NOME", nome},
                                             {"NOMEROTULO", nomeRotulo},
                                             {"CODIGOCLIENTE", p.codigoCliente}});
    } else {
        ctx.target.send(kPacienteSemCliente, {{"IDPACIENTE", p.idPaciente},
                                              {"NOME", nome},
                                              {"NOMEROTULO", nomeRotulo},
                                              {"DATANASCIMENTO", p.dataNascimento},
                                              {"RG", rules::asRead(p.rg, 20)},
                                              {"CPFCNPJ", rules::document(p.cpfCnpj, 18)},
                                              {"GENERO", p.genero}});
    }
    pacientes_.inserido(p.idPaciente);
    ctx.registro.criada("pacientes");
    criou_ = true;
    return p.idPaciente;
}

}  // namespace rd::vendas
