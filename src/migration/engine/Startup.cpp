#include "migration/engine/Startup.h"

#include "data/ConnectionFailure.h"
#include "data/DbError.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <exception>

namespace rd {
namespace {

const char* const kConexaoNaoRealizada = "Conexão com Banco de Dados para Importação não realizada !\r";

}  // namespace

bool MostrarConfiguracao(const ConfigSettings& s, UserInterface& ui) {
    if (s.complete()) return true;
    ui.message("Arquivo Config.Ini precisa ser configurado!\r");
    return false;
}

bool ConectarOrigem(const ConfigSettings& s, SourceConnection& source, UserInterface& ui) {
    if (!MostrarConfiguracao(s, ui)) return false;
    if (source.connected()) return true;
    // Where it was looked for, also when the port cannot be read.
    ConnectionSettings settings{s.origemHost, 0, s.origemBanco, s.origemUsuario, ""};
    try {
        source.disconnect();
        settings = s.source();
        source.connect(settings);
    } catch (const std::exception& e) {
        ui.message(kConexaoNaoRealizada + descreverFalhaConexao(Servidor::Origem, settings, e));
        return false;
    }
    return true;
}

bool ConectarDestino(const ConfigSettings& s, TargetConnection& target, UserInterface& ui) {
    if (!MostrarConfiguracao(s, ui)) return false;
    if (target.connected()) return true;
    ConnectionSettings settings;
    try {
        target.disconnect();
    } catch (const std::exception&) {
        // Nothing is in flight before the first connection.
    }
    try {
        // The port is converted before any attempt to connect; a bad one is
        // reported by its setting's name and leaves the connection closed.
        settings = s.target();
    } catch (const ConversionError& e) {
        // Host and database are already the configured ones by then, so a
        // later statement opens the configured target, at the port held before.
        ConnectionSettings held = target.settings();
        held.host = s.destinoHost;
        held.database = s.destinoBanco;
        target.hold(held);
        ui.message(e.what());
        return false;
    }
    try {
        target.connect(settings);
    } catch (const std::exception& e) {
        ui.message(kConexaoNaoRealizada + descreverFalhaConexao(Servidor::Destino, settings, e));
        return false;
    }
    return true;
}

}  // namespace rd
