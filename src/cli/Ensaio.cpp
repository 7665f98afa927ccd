/*
 * Makes a scratch database from the target with CREATE DATABASE ... TEMPLATE and drops it
 * afterwards. The constructor picks the name, connects to a maintenance database on the same
 * server and counts the target's sessions first, because PostgreSQL refuses to copy a template
 * that others are using. existe_ carries the outcome to descartar() and the destructor, which do
 * nothing unless the copy was made.
 */
#include "Ensaio.h"

#include "data/DbError.h"
#include "data/TargetConnection.h"

#include "platform/LocalTime.h"

#include <ctime>
#include <unistd.h>

namespace rd::cli {
namespace {

// The server's limit for a name, in bytes.
constexpr std::size_t kNomeMaximo = 63;
// SQLSTATE object_in_use: "source database ... is being accessed by other users".
const char* const kEmUso = "55006";

// Local time to the second plus the process id, so that two processes started in the same second
// still get different names.
std::string sufixoUnico() {
    std::time_t t = std::time(nullptr);
    const std::tm tm = platform::localTime(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return std::string(buf) + "_" + std::to_string(::getpid());
}

// A count of 0 means the number is unknown, and the text then says just "outra sessão".
std::string emUso(const std::string& banco, long long sessoes) {
    std::string quantas = sessoes == 1 ? "1 outra sessão" : sessoes > 1 ? std::to_string(sessoes) + " outras sessões"
                                                                        : "outra sessão";
    return "O banco de destino \"" + banco + "\" está em uso por " + quantas +
           ", e a cópia para o ensaio não pode ser feita enquanto houver alguém conectado a ele. "
           "Feche os programas ligados a esse banco e tente de novo.";
}

}  // namespace

// Identifiers cannot be bound as parameters, so the name is quoted here and each inner quote
// doubled: a"b becomes "a""b".
std::string BancoEnsaio::identificador(const std::string& nome) {
    std::string out = "\"";
    for (char c : nome) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string BancoEnsaio::nomeCopia(const std::string& alvo, const std::string& sufixo) {
    const std::string cauda = "_ensaio_" + sufixo;
    std::string base = alvo;
    // Only the target's part is shortened, so the unique suffix survives: with the suffix
    // 20240131120000_4242 the tail takes 27 bytes, and a 40-byte target name keeps its first 36.
    if (base.size() + cauda.size() > kNomeMaximo) {
        std::size_t corte = kNomeMaximo > cauda.size() ? kNomeMaximo - cauda.size() : 0;
        // Back to the start of a UTF-8 character.
        while (corte > 0 && (static_cast<unsigned char>(base[corte]) & 0xC0) == 0x80) --corte;
        base.resize(corte);
    }
    return base + cauda;
}

void BancoEnsaio::conectarServidor(TargetConnection& servidor) const {
    ConnectionSettings s = alvo_;
    s.database = "postgres";
    try {
        servidor.connect(s);
    } catch (const std::exception&) {
        // A server without the "postgres" database still has template1.
        s.database = "template1";
        servidor.connect(s);
    }
}

BancoEnsaio::BancoEnsaio(const ConnectionSettings& alvo) : alvo_(alvo), copia_(alvo) {
    copia_.database = nomeCopia(alvo.database, sufixoUnico());
    TargetConnection servidor;
    try {
        conectarServidor(servidor);
    } catch (const std::exception& e) {
        throw EnsaioError("Não foi possível conectar ao servidor do destino para fazer a cópia do ensaio: " +
                          std::string(e.what()));
    }
    const long long sessoes =
        servidor.query("select count(*) from pg_stat_activity where datname = :BANCO and pid <> pg_backend_pid()",
                       {{"BANCO", alvo.database}})
            .first()
            .at(0)
            .asInt();
    if (sessoes > 0) throw EnsaioError(emUso(alvo.database, sessoes));
    try {
        servidor.exec("CREATE DATABASE " + identificador(copia_.database) + " TEMPLATE " + identificador(alvo.database));
    } catch (const DbError& e) {
        // A session may connect between the count above and this statement; the server's own
        // refusal then gives the same message, without a number.
        if (e.sqlState() == kEmUso) throw EnsaioError(emUso(alvo.database, 0));
        throw EnsaioError("A cópia do banco de destino \"" + alvo.database + "\" para o ensaio não pôde ser feita: " +
                          e.what());
    }
    // Set only after the server has made the copy, so a failed creation never leads to a DROP.
    existe_ = true;
}

void BancoEnsaio::descartar() {
    if (!existe_) return;
    TargetConnection servidor;
    conectarServidor(servidor);
    const std::string drop = "DROP DATABASE IF EXISTS " + identificador(copia_.database);
    try {
        // A session the run left behind must not keep the copy alive.
        servidor.exec(drop + " WITH (FORCE)");
    } catch (const DbError& e) {
        if (e.sqlState() != "42601") throw;  // servers before 13 know no FORCE
        servidor.exec(drop);
    }
    // Stays true when the drop throws, so the destructor tries once more.
    existe_ = false;
}

BancoEnsaio::~BancoEnsaio() {
    try {
        descartar();
    } catch (const std::exception&) {
        // The front-end reports what its own descartar() met; here is the last chance only.
    }
}

}  // namespace rd::cli
