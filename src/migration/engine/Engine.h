#pragma once

#include "migration/engine/Context.h"
#include "data/ConnectionSettings.h"

#include <string>

namespace rd {

// The run behind "&Iniciar Migração de Dados", shared by the window and the
// terminal front-end.
class Engine {
public:
    Engine(TargetConnection& target, SourceConnection& source, UserInterface& ui, MigrationLog& log)
        : target_(target), source_(source), ui_(ui), log_(log) {}

    // btnIniciarClick: prepares the target, then runs. Returns the number of
    // migrations that reported a failure (or -1 when the run did not start).
    int btnIniciarClick(Options& options);
    int IniciarMigracao(Options& options);

    static bool ExisteOpcaoMarcada(const Options& options);
    static void DesmarcarOpcoes(Options& options);

    // Target lookups of the option click handlers; they fill parameter
    // edits of `options`. Errors propagate (DbError).
    void cb_ProdutoClick(Options& options);
    void cb_FormulaPadraoClick(Options& options);

    // The report of the last run (RelatorioMigracao-...html beside the log);
    // empty before a run or when it could not be written.
    const std::string& relatorio() const { return relatorio_; }
    // Not empty on a rehearsal: the report says where the run went.
    void setEnsaio(std::string descricao) { ensaio_ = std::move(descricao); }
    // Where the source was read, for the report's header (the target's is its connection's).
    void setOrigem(const ConnectionSettings& origem) { origem_ = origem; }

private:
    void gravarRelatorio(Context& ctx);

    TargetConnection& target_;
    SourceConnection& source_;
    UserInterface& ui_;
    MigrationLog& log_;
    std::string relatorio_;
    std::string ensaio_;
    ConnectionSettings origem_;
};

}  // namespace rd
