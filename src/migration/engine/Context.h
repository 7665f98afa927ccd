#pragma once

#include "migration/engine/RegistroExecucao.h"
#include "migration/engine/TabelaNomes.h"
#include "migration/engine/TextosNormalizados.h"

#include <string>
#include <vector>

namespace rd {

class TargetConnection;
class SourceConnection;
class UserInterface;
class MigrationLog;
class Options;

// Everything a migration routine works with.
struct Context {
    TargetConnection& target;
    SourceConnection& source;
    UserInterface& ui;
    MigrationLog& log;
    Options& options;
    int failures = 0;  // migrations that took their failure path in this run
    // The run's record for the report: areas count their skipped rows here,
    // e.g. ctx.registro.ignorada("já existe").
    RegistroExecucao registro{};
    // A server out of reach is told once in a run; the areas that meet it
    // after that fail in the log and the report only.
    bool origemAvisada = false;
    bool destinoAvisado = false;
    // This source's identity and the stored ones that are the same source,
    // read by the first area that looks for what it already migrated.
    std::string origem{};
    std::vector<std::string> origensIguais{};

    // What an area keeps in memory instead of asking the server per row;
    // forgotten when the next area starts.
    TextosNormalizados textos{};
    TabelaNomes bairros{"select NOMEBAIRRO, CODIGOBAIRRO from BAIRRO"};
    TabelaNomes cidades{"select NOMECIDADE, CODIGOCIDADE from CIDADE"};
    void novaArea() {
        textos.limpar();
        bairros.esquecer();
        cidades.esquecer();
    }
};

}  // namespace rd
