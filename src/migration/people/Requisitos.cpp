/*
 * Describes what each people area needs: the source statements it runs, the target tables and
 * columns it writes, its sequences and, for the delivery addresses, the two client fields. The
 * specialty, doctor and patient tables come from the column maps that also build their inserts, so
 * a column changed there is changed here as well.
 */
#include "migration/engine/Requisitos.h"

#include "migration/people/ConsultasOrigem.h"

namespace rd {

// These must stay in rd, outside requisitos: declared in the inner namespace they would name other
// functions and the link would fail.
requisitos::Tabela tabelaEspecialidade();
requisitos::Tabela tabelaMedico();
requisitos::Tabela tabelaCliente();
requisitos::Tabela tabelaPaciente();
requisitos::Tabela tabelaConvenio();
requisitos::Tabela tabelaEnderecoEntrega();

namespace requisitos {
namespace {

// Found or created by name, cut to 50 characters.
const Tabela kBairro{"BAIRRO", {{"CODIGOBAIRRO"}, {"NOMEBAIRRO", 50}}};
const Tabela kCidade{"CIDADE", {{"CODIGOCIDADE"}, {"NOMECIDADE", 50}}};

}  // namespace

// Call it after static initialization, since the tables it gathers come from namespace-scope
// objects in other files. The columns of especialidademedico are written by hand and have to
// follow the insert statement in Medicos.cpp.
std::vector<Area> pessoas() {
    return {
        {"MigrarMedicos",
         {{"qu_DadosEspecialidade", sqlDadosEspecialidade()},
          {"qu_DadosMedico", sqlDadosMedico()},
          {"qu_DadosEspecialidadeMedico", sqlDadosEspecialidadeMedico()}},
         {
            tabelaEspecialidade(),
            tabelaMedico(),
             {"especialidademedico", {{"codigomedico"}, {"codigoespecialidade"}, {"codigoespecialidademedico"}}},
             kBairro,
             kCidade,
         },
         {"PROXIMO_MEDICO"},
         {},
         {}},
        {"MigrarClientes",
         {{"qu_DadosCliente", sqlDadosCliente()}},
         {
            tabelaCliente(),
             kBairro,
             kCidade,
         },
         {"PROXIMO_CLIENTE"},
         {"somente_caracteres_normais"},
         {}},
        {"MigrarPacientes",
         {{"qu_DadosPaciente", sqlDadosPaciente()}},
         {
            tabelaPaciente(),
         },
         {"PROXIMO_PACIENTE"},
         {"somente_caracteres_normais"},
         {}},
        {"MigrarConvenios",
         {{"qu_DadosConvenio", sqlDadosConvenio()}},
         {
            tabelaConvenio(),
             kBairro,
             kCidade,
         },
         {"PROXIMO_CONVENIO"},
         {},
         {}},
        {"MigrarEnderecosEntrega",
         {{"qu_DadosClienteEndereco", sqlDadosClienteEndereco()}},
         {
            tabelaEnderecoEntrega(),
             kBairro,
             kCidade,
         },
         {"PROXIMO_CLI_END_ENTREGA"},
         {},
         {{"ed_ClienteInicio", "Cliente inicial", Leitura::InteiroOuZero},
          {"ed_ClienteFim", "Cliente final", Leitura::InteiroOuZero}},
         {},
         {{"ed_ClienteInicio", "ed_ClienteFim"}}},
    };
}

}  // namespace requisitos
}  // namespace rd
