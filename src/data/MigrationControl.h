#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rd {

class TargetConnection;
class UserInterface;

// Target preparation and the control tables CONTROLEMIGRACAO and
// CONTROLEMIGRACAODEPENDENCIA.
class MigrationControl {
public:
    MigrationControl(TargetConnection& target, UserInterface& ui) : target_(target), ui_(ui) {}

    // Search path, view DadosBanco, the four units, the control tables.
    // Returns false when the person refused the first clean-up: the run must
    // not start and nothing was created or deleted.
    bool PrepararBancoDestino();
    bool CriarControleMigracao();
    bool ConfirmarLimpeza();
    void LimparDadosDestino(int codigo);

    bool ValidarFuncionalidade(int codigo, const std::string& nome, bool validaDependencia);
    bool ValidarDependencias(int codigo);
    bool FuncionalidadeImportada(int codigo);
    bool PermiteReimportar(int codigo);
    void MarcarImportado(int codigo);

    // ExecutarComando: runs one statement in its own transaction, reports and swallows a failure.
    void ExecutarComando(const std::string& sql);

    // The clean-up statements of one functionality code, as one text.
    static std::string cleanupText(int codigo);
    // The dependency rows a target is seeded with: (code, code it depends on).
    static std::vector<std::pair<int, int>> dependenciasIniciais();

private:
    TargetConnection& target_;
    UserInterface& ui_;
};

}  // namespace rd
