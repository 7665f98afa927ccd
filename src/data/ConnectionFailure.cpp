/*
 * Builds the Portuguese message for a connection that failed to open or was lost, from the
 * server's side, its settings and the driver's text. The free functions take any exception and use
 * dynamic_cast to find out whether it already is a ConnectionFailure; if so, its own side and
 * settings win over those the caller passes.
 */
#include "data/ConnectionFailure.h"

#include "data/SourceConnection.h"
#include "data/Text.h"

#include <vector>

namespace rd {
namespace {

// libpq indents its second lines with a tab; a message box shows them flush.
std::string driverLines(const std::string& text) {
    // Trims each line, drops the empty ones and joins the rest with "\r": "a\n\tb\n" gives "a\rb".
    // The step to end + 1 goes past the size after the last piece, which ends the loop.
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text::trim(text.substr(start, end - start));
        if (!line.empty()) out += (out.empty() ? "" : "\r") + line;
        start = end + 1;
    }
    return out;
}

}  // namespace

ConnectionFailure::ConnectionFailure(Servidor servidor, const ConnectionSettings& settings,
                                     const std::string& driverText, bool perdida, std::string sqlState)
    : DbError(driverText, std::move(sqlState)), servidor_(servidor), settings_(settings), perdida_(perdida) {}

std::string ConnectionFailure::mensagem() const {
    const bool destino = servidor_ == Servidor::Destino;
    const std::string banco = destino ? "banco de destino (PostgreSQL)" : "banco de origem (Firebird)";
    const std::string secao = destino ? "[Destino]" : "[Origem]";
    std::string host = settings_.host;
    // The embedded case is looked for on the source side alone; a target host is shown as it was
    // given.
    if (!destino && SourceConnection::isEmbeddedHost(host)) host = "local (embedded)";
    // Port 0 stands for the client library's default, so it is shown as a word rather than as a
    // number.
    const std::string porta = settings_.port > 0 ? std::to_string(settings_.port) : std::string("padrão");

    std::string m = perdida_ ? "A conexão com o " + banco + " foi perdida." : "Não foi possível conectar ao " + banco + ".";
    m += "\rServidor: " + host + "   Porta: " + porta + "   Banco: " + settings_.database;
    if (perdida_)
        m += "\rVerifique se o servidor continua no ar e se a rede até ele funciona; as áreas seguintes tentam "
             "conectar de novo.";
    else
        m += "\rVerifique se o servidor está no ar e aceita conexões nessa porta (firewall, rede) e se Host, "
             "Porta, Banco, Usuario e Senha da seção " + secao + " do Config.Ini estão corretos.";
    const std::string driver = driverLines(what());
    if (!driver.empty()) m += "\r\rMensagem do servidor:\r" + driver;
    return m;
}

std::string textoDaFalha(const std::exception& e) {
    if (const auto* failure = dynamic_cast<const ConnectionFailure*>(&e)) return failure->mensagem();
    return e.what();
}

std::string descreverFalhaConexao(Servidor servidor, const ConnectionSettings& settings, const std::exception& e) {
    if (const auto* failure = dynamic_cast<const ConnectionFailure*>(&e)) return failure->mensagem();
    // The temporary object serves just to compose the text; false selects the wording for a
    // connection that was never opened.
    return ConnectionFailure(servidor, settings, e.what(), false).mensagem();
}

std::optional<Servidor> servidorDaFalha(const std::exception& e) {
    if (const auto* failure = dynamic_cast<const ConnectionFailure*>(&e)) return failure->servidor();
    return std::nullopt;
}

}  // namespace rd
