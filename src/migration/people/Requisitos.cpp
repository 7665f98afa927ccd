/*
 * Builds the list of what the people areas need: per area its source selects, the target tables
 * with their columns, the sequences, further names and the options it reads. The select texts are
 * fetched from the functions the areas provide, so they follow a change there by themselves.
 * Tables, columns and lengths are repeated here as literals and have to be kept in step with the
 * column maps by hand.
 */
#include "migration/engine/Requisitos.h"

#include "migration/people/ConsultasOrigem.h"

namespace rd::requisitos {
namespace {

// Shared by the four areas that list neighbourhoods. The patients area leaves it out, since its
// rows carry no neighbourhood or city.
const Tabela kBairro{"BAIRRO", {{"CODIGOBAIRRO"}, {"NOMEBAIRRO"}}};
// Listed next to the neighbourhood in the same four areas; their rows store only the code found or
// created by name.
const Tabela kCidade{"CIDADE", {{"CODIGOCIDADE"}, {"NOMECIDADE"}}};

}  // namespace

// Builds a new list at each call and returns it by value, so a caller may change its copy freely.
// A number after a column repeats the length its rule cuts to or checks: DESCRICAOESPECIALIDADE
// has 50 here and in the map of the specialties. A column without a number states no length. The
// lists are told apart by position alone, so empty braces must stay: in MigrarEnderecosEntrega
// they keep the two options from sliding into the list before. InteiroOuZero matches how that area
// reads its range, where unreadable text counts as 0.
std::vector<Area> pessoas() {
    return {
        {"MigrarMedicos",
         {{"qu_DadosEspecialidade", sqlDadosEspecialidade()},
          {"qu_DadosMedico", sqlDadosMedico()},
          {"qu_DadosEspecialidadeMedico", sqlDadosEspecialidadeMedico()}},
         {
            {"ESPECIALIDADE", {{"CODIGOESPECIALIDADE"}, {"DESCRICAOESPECIALIDADE", 50}}},
            {"medico", {{"CODIGOMEDICO"}, {"NOMEMEDICO", 50}, {"ENDERECOMEDICO", 50}, {"NUMEROENDERECOMEDICO"}, {"COMPLEMENTOMEDICO"}, {"CEPMEDICO"}, {"DDDTELEFONEMEDICO"}, {"TELEFONEMEDICO", 20}, {"CELULARMEDICO"}, {"CRMMEDICO", 10}, {"ENDERECORESIDENCIALMEDICO"}, {"NUMEROENDERECORESIDENCIAL"}, {"CEPRESIDENCIALMEDICO"}, {"DDDRESIDENCIALMEDICO"}, {"TELEFONERESIDENCIALMEDICO"}, {"NOMEROTULOMEDICO", 30}, {"CODIGOBAIRRO"}, {"CODIGOCIDADE"}, {"DDDCELULARMEDICO"}, {"SIGLAESTADO"}, {"EMAILMEDICO", 60}, {"DATAANIVERSARIOMEDICO"}, {"SECRETARIAMEDICO"}, {"TIPOCRMEDICO"}, {"SIGLAESTADOCRMMEDICO", 2}}},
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
            {"CLIENTE", {{"CODIGOCLIENTE"}, {"CODIGOTIPODOCUMENTO"}, {"CODIGOBAIRRO"}, {"CODIGOCIDADE"}, {"SIGLAESTADO"}, {"NOMECLIENTE"}, {"DDDTELEFONECLIENTE"}, {"TELEFONECLIENTE", 20}, {"DDDCELULARCLIENTE"}, {"CELULARCLIENTE", 20}, {"ENDERECOCLIENTE", 50}, {"NUMEROENDERECOCLIENTE", 7}, {"COMPLEMENTOCLIENTE", 20}, {"CEPCLIENTE"}, {"NOMEROTULOCLIENTE", 30}, {"EMAILCLIENTE", 60}, {"NUMERODOCUMENTOCLIENTE"}, {"ORGAOEXPEDIDORCLIENTE"}, {"DATAEXPEDICAOCLIENTE"}, {"CODIGOCONVENIO"}, {"DATANASCIMENTOCLIENTE"}, {"NUMEROCONVENIOCLIENTE"}, {"MENSAGEMVENDACLIENTE", 100}, {"OBSERVACAOOPCLIENTE"}, {"CPFCNPJCLIENTE", 18}, {"RGCLIENTE"}, {"CONVENIOATIVOCLIENTE"}, {"IE_ATIVO"}}},
             kBairro,
             kCidade,
         },
         {"PROXIMO_CLIENTE"},
         {"somente_caracteres_normais"},
         {}},
        {"MigrarPacientes",
         {{"qu_DadosPaciente", sqlDadosPaciente()}},
         {
            {"PACIENTE", {{"IDPACIENTE"}, {"CODIGOCLIENTE"}, {"NOME", 60}, {"NOMEROTULO", 30}, {"NUMERODOCUMENTO"}, {"ORGAOEXPEDIDOR"}, {"DATAEXPEDICAO"}, {"DATANASCIMENTO"}, {"OBSERVACAO"}, {"RG"}, {"UFEXPEDIDOR"}, {"CPFCNPJ", 18}, {"GENERO"}, {"ACAO"}}},
         },
         {"PROXIMO_PACIENTE"},
         {"somente_caracteres_normais"},
         {}},
        {"MigrarConvenios",
         {{"qu_DadosConvenio", sqlDadosConvenio()}},
         {
            {"CONVENIO", {{"CODIGOCONVENIO"}, {"NOMECONVENIO", 50}, {"DESCONTOCONVENIO"}, {"DIARECEBIMENTOCONVENIO"}, {"CODIGOCIDADE"}, {"CODIGOBAIRRO"}, {"ENDERECOCONVENIO", 50}, {"NUMEROENDERECOCONVENIO", 7}, {"COMPLEMENTOCONVENIO", 20}, {"CEPCONVENIO"}, {"DDDCONVENIO"}, {"TELEFONECONVENIO", 20}, {"SIGLAESTADO"}, {"CNPJCONVENIO", 14}, {"IECONVENIO", 20}, {"CADASTROFARMACIACONVENIO"}, {"IDENTIFICADORCONVENIO"}, {"ACRESCIMOCONVENIO"}, {"CODIGOPERDIGAOCONVENIO"}}},
             kBairro,
             kCidade,
         },
         {"PROXIMO_CONVENIO"},
         {},
         {}},
        {"MigrarEnderecosEntrega",
         {{"qu_DadosClienteEndereco", sqlDadosClienteEndereco()}},
         {
            {"CLIENTE_ENDERECO_ENTREGA", {{"NR_SEQUENCIA"}, {"DS_TITULO", 50}, {"DS_ENDERECO", 100}, {"NR_ENDERECO", 7}, {"DS_COMPLEMENTO", 255}, {"CD_CEP"}, {"DS_PROXIMIDADE"}, {"NM_USUARIO_NREC"}, {"NM_USUARIO"}, {"DT_ATUALIZACAO"}, {"DT_ATUALIZACAO_NREC"}, {"CD_BAIRRO"}, {"CD_CIDADE"}, {"SG_ESTADO"}, {"CODIGOCLIENTE"}, {"NR_SEQ_REGIAO"}, {"DS_OBSERVACAO"}, {"DDD_TELEFONE", 4}, {"NR_TELEFONE", 20}, {"DDD_CELULAR", 4}, {"NR_CELULAR", 20}, {"DS_CONTATO_TEL"}, {"DS_CONTATO_CEL", 50}, {"DS_EMAIL"}, {"IE_ATIVO"}}},
             kBairro,
             kCidade,
         },
         {"PROXIMO_CLI_END_ENTREGA"},
         {},
         {{"ed_ClienteInicio", "Cliente inicial", Leitura::InteiroOuZero},
          {"ed_ClienteFim", "Cliente final", Leitura::InteiroOuZero}}},
    };
}

}  // namespace rd::requisitos
