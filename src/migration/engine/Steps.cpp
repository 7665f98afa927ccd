#include "migration/engine/Steps.h"

#include "data/ConnectionFailure.h"
#include "data/DbError.h"
#include "data/Interrupt.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"
#include "data/Value.h"
#include "platform/LocalTime.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace rd {

long long BuscarMaiorCodigo(Context& ctx, const std::string& tabela, const std::string& coluna) {
    // A refused write sent before belongs to the caller, not to this message.
    ctx.target.sync();
    try {
        ResultSet rs = ctx.target.query(" SELECT COALESCE(MAX(" + coluna + "), 0) as REGISTROS FROM " + tabela);
        if (rs.empty()) return 0;
        return rs.first()["REGISTROS"].asInt();
    } catch (const std::exception& e) {
        if (interrupt::pending()) interrupt::throwIfRequested();  // cancelled by a stop
        ctx.ui.message("ERRO RECUPERAR NUMERO DE REGISTROS DA TABELA " + tabela + "!\r" + textoDaFalha(e));
        return 0;
    }
}

void ReiniciarSequencia(Context& ctx, const std::string& sequencia, const std::string& valor) {
    if (valor == "0") return;
    ctx.target.sync();
    try {
        // The value is spliced into DDL, so only a whole number gets that far.
        if (!text::parseInteger(valor)) throw ConversionError("'" + valor + "' não é um valor inteiro válido");
        ctx.target.exec("ALTER SEQUENCE " + sequencia + " RESTART WITH " + text::trim(valor));
    } catch (const std::exception& e) {
        if (interrupt::pending()) interrupt::throwIfRequested();  // cancelled by a stop
        try {
            ctx.target.rollback();
        } catch (const std::exception&) {
        }
        ctx.ui.message(std::string("ERRO AO ATUALIZAR SEQUENCE !\r") + textoDaFalha(e));
    }
}

void ReiniciarSequencia(Context& ctx, const std::string& sequencia, long long valor) {
    ReiniciarSequencia(ctx, sequencia, std::to_string(valor));
}

// With 120 as the highest code, 5 rows give 125 and no rows give 121.
long long ProximoCodigo(long long maior, long long contagem) { return maior + (contagem == 0 ? 1 : contagem); }

std::string NormalizarTexto(Context& ctx, const std::string& texto, int modo) {
    return ctx.textos.normalizar(ctx.target, texto, modo);
}

std::string NormalizarTextoLinha(Context& ctx, const std::string& texto) {
    // A blank text goes back as it came, spaces included, without asking the server.
    if (text::trim(texto).empty()) return texto;
    std::string out = ctx.textos.normalizar(ctx.target, texto, 0);
    // The pattern is five visible characters, two backslashes and three digits, and not a control
    // character.
    out = text::replaceAll(out, "\\\\015", "");
    out = text::replaceAll(out, "\\\\012", "");
    return out;
}

std::string ValidarSiglaEstado(Context& ctx, const std::string& sigla, const std::string& padrao) {
    ResultSet rs = ctx.target.query("select SIGLAESTADO from ESTADO where upper(SIGLAESTADO) = upper(:SIGLA)",
                                    {{"SIGLA", sigla}});
    // The code comes back in the caller's spelling: "sp" matches a stored "SP" but is returned as
    // "sp".
    return rs.empty() ? padrao : sigla;
}

bool SiglaUFValida(const Value& uf) {
    static const std::string kLista = "AC,AL,AM,AP,BA,CE,DF,ES,EX,GO,MA,MG,MS,MT,PA,PB,PE,PI,PR,RJ,RN,RO,RR,RS,SC,SE,SP,TO,UF";
    if (uf.isNull()) return false;
    std::string s = uf.asText();
    // The empty text needs its own test because find would report it at position 0. The search
    // respects case, so "sp" is refused.
    return !s.empty() && kLista.find(s) != std::string::npos;
}

namespace {

// The number its text of 15 significant digits reads back as. Rounding runs
// per row in several areas: the digits are written and read back without
// building the text, with the text's result.
double quinzeDigitos(double x) {
    if (x == 0) return 0;
    if (std::isfinite(x)) {
        char buf[40];
        const auto escrito = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
        double lido = 0;
        if (escrito.ec == std::errc() && std::from_chars(buf, escrito.ptr, lido).ec == std::errc() &&
            std::isfinite(lido))
            return lido;
    }
    return Value(text::formatGeneral(x)).asDouble();
}

}  // namespace

double Arredondar(double valor, int casas, int modo) {
    double p = 1;
    for (int k = 0; k < casas; ++k) p *= 10;
    // The round trip through 15 significant digits drops representation
    // noise (2.675 * 100 = 267.49999999999997 becomes 267.5).
    // A value whose text reads back as no finite number (NaN, an infinity,
    // or one that overflows once scaled) fails as that text's conversion.
    const double v = quinzeDigitos(valor * p);
    double i = std::trunc(v);
    double f = v - i;
    if (modo == 1) return i / p;
    if (f >= 0.5) i += 1;
    else if (f <= -0.5) i -= 1;
    return i / p;
}

long long ProximoBairro(Context& ctx) {
    ResultSet rs = ctx.target.query("select max(CODIGOBAIRRO) AS PROXBAIRRO\nfrom BAIRRO");
    return rs.empty() ? 0 : rs.first()["PROXBAIRRO"].asInt();
}

long long ProximaCidade(Context& ctx) {
    ResultSet rs = ctx.target.query("select max(CODIGOCIDADE) AS PROXCIDADE\nfrom CIDADE");
    return rs.empty() ? 0 : rs.first()["PROXCIDADE"].asInt();
}

namespace {

const char* const kInsereBairro = "insert into BAIRRO (CODIGOBAIRRO, NOMEBAIRRO) values (:CODIGO, :NOME)";
const char* const kInsereCidade = "insert into CIDADE (CODIGOCIDADE, NOMECIDADE) values (:CODIGO, :NOME)";

// Looked up by the name as the column stores it, so that a name longer than
// the column matches the row its first occurrence created.
long long buscarOuCriar(Context& ctx, TabelaNomes& tabela, const char* insere, const std::string& nome,
                        long long& contador, bool commitWork) {
    const std::string gravado = text::left(text::trim(nome), 50);
    if (std::optional<long long> codigo = tabela.buscar(ctx.target, gravado)) return *codigo;
    ++contador;
    ctx.target.send(insere, {{"CODIGO", contador}, {"NOME", gravado}});
    tabela.inserida(gravado, contador);
    ctx.registro.criada(insere == kInsereBairro ? "bairros" : "cidades");
    if (commitWork) CommitWork(ctx);
    return contador;
}

}  // namespace

long long BuscarOuCriarBairro(Context& ctx, const std::string& nome, long long& contador, bool commitWork) {
    return buscarOuCriar(ctx, ctx.bairros, kInsereBairro, nome, contador, commitWork);
}

long long BuscarOuCriarCidade(Context& ctx, const std::string& nome, long long& contador, bool commitWork) {
    return buscarOuCriar(ctx, ctx.cidades, kInsereCidade, nome, contador, commitWork);
}

void CommitWork(Context& ctx) { ctx.target.exec("commit work"); }

Date hoje() {
    std::time_t t = std::time(nullptr);
    const std::tm tm = platform::localTime(t);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace rd
