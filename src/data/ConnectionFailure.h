#pragma once

#include "ConnectionSettings.h"
#include "DbError.h"
#include "ServerWait.h"

#include <exception>
#include <optional>
#include <string>

namespace rd {

// A connection that could not be opened, or that was lost under a
// statement. what() stays the driver's own text; mensagem() is what the
// person reads.
class ConnectionFailure : public DbError {
public:
    ConnectionFailure(Servidor servidor, const ConnectionSettings& settings, const std::string& driverText,
                      bool perdida, std::string sqlState = "08006");

    Servidor servidor() const { return servidor_; }
    bool perdida() const { return perdida_; }

    // In Portuguese: which side, its host, port and database, what to
    // check, and the driver's text beneath (Debian's libpq speaks English).
    std::string mensagem() const;

private:
    Servidor servidor_;
    ConnectionSettings settings_;
    bool perdida_;
};

// What the person reads of a failure: a connection failure's message, or
// the error's own text.
std::string textoDaFalha(const std::exception& e);
// A failure to connect to `servidor` at `settings`, in the person's words,
// whatever the driver threw (a port that cannot be read, say).
std::string descreverFalhaConexao(Servidor servidor, const ConnectionSettings& settings, const std::exception& e);
// The server of a connection failure; nullopt for any other error.
std::optional<Servidor> servidorDaFalha(const std::exception& e);

}  // namespace rd
