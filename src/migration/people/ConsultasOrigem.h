#pragma once

namespace rd {

// The source selects of the people areas, as the areas run them, for
// whoever needs to read the same rows (the benchmark).
const char* sqlDadosEspecialidade();
const char* sqlDadosMedico();
const char* sqlDadosEspecialidadeMedico();
const char* sqlDadosCliente();
const char* sqlDadosPaciente();
const char* sqlDadosConvenio();
// Parameters CODIGOINICIO and CODIGOFIM: the client range of the page.
const char* sqlDadosClienteEndereco();

}  // namespace rd
