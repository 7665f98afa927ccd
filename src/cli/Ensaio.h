#pragma once

#include "data/ConnectionSettings.h"

#include <stdexcept>
#include <string>

namespace rd {
class TargetConnection;
}

namespace rd::cli {

// The rehearsal cannot be made; what() says why in plain words.
class EnsaioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A scratch copy of the target on its own server, made with the server's
// template copy, for a run that must not touch the real target. The copy
// is dropped by descartar() or, failing that, when this object goes.
class BancoEnsaio {
public:
    // Throws EnsaioError when the target is in use or the copy is refused.
    explicit BancoEnsaio(const ConnectionSettings& alvo);
    ~BancoEnsaio();
    BancoEnsaio(const BancoEnsaio&) = delete;
    BancoEnsaio& operator=(const BancoEnsaio&) = delete;

    const std::string& nome() const { return copia_.database; }
    const ConnectionSettings& copia() const { return copia_; }
    // Drops the copy; throws the server's error when it refuses.
    void descartar();

    // A database name as an identifier of a statement.
    static std::string identificador(const std::string& nome);
    // `<target>_ensaio_<suffix>`, cut to the server's 63 bytes without splitting a character.
    static std::string nomeCopia(const std::string& alvo, const std::string& sufixo);

private:
    // The server's own database: "postgres", or template1 where there is none.
    void conectarServidor(TargetConnection& servidor) const;

    ConnectionSettings alvo_;
    ConnectionSettings copia_;
    bool existe_ = false;
};

}  // namespace rd::cli
