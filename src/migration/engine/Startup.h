#pragma once

#include "data/ConfigIni.h"

namespace rd {

class TargetConnection;
class SourceConnection;
class UserInterface;

// Start-up steps shared by the window and the terminal front-end. Each
// reports its own failure through `ui` and returns false.
bool MostrarConfiguracao(const ConfigSettings& s, UserInterface& ui);  // completeness + message
bool ConectarOrigem(const ConfigSettings& s, SourceConnection& source, UserInterface& ui);
bool ConectarDestino(const ConfigSettings& s, TargetConnection& target, UserInterface& ui);

}  // namespace rd
