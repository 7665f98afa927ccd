/*
 * Gives the people migrations a lookup over the target's existing client codes.
 */
#include "migration/people/BuscasPessoa.h"

#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <exception>

namespace rd {

CodigosExistentes CodigosClientes() { return CodigosExistentes("select codigocliente from cliente"); }

}  // namespace rd
