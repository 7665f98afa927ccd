/*
 * Imports delivery addresses for a range of client codes, keeping only those whose client is
 * already in the target. Each block is handled in two steps: the first chooses the rows, numbers
 * them and resolves neighbourhood, city and state; the second registers the chosen rows and sends
 * them. Sends can be refused later than they are made, so recent ones are remembered with their
 * clients and a failure is traced back to the row that caused it. After the last block the
 * sequence is restarted, the log written and the area marked as imported.
 */
#include "migration/people/BuscasPessoa.h"
#include "migration/people/ConsultasOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Options.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/DbError.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace rd {
namespace {

// Both ends of the range are included: 100 to 200 reads clients 100 and 200 as well. The order
// keeps a client's addresses together, so new numbers are given in client order.
const char* const kDadosClienteEndereco =
    "select\n"
    "  CDCLI, OCENDER, DESCREND, ENDER, ENDNR, ENDCP, BAIRR, NRCEP, ENDRF, MUNIC, UNFED,\n"
    "  NRDDD, NRTEL, RAMAL, NRDDD2, NRTEL2, RAMAL2, NRDDDFAX, NRFAX, RAMALFAX, CTATO,\n"
    "  CDREG, INDMALADIR, LATITUDE, LONGITUDE, OBSENTREGA, CDMUNIBGE, HRALT, DTALT\n"
    "from FC07200\n"
    "where CDCLI between :CODIGOINICIO and :CODIGOFIM\n"
    "order by CDCLI, OCENDER";

// What the column rules need for one address: the source row by reference, and the values settled
// while the block was being chosen.
struct Endereco {
    const Row& src;
    long long sequencia;
    Value bairro;
    Value cidade;
    Value estado;
};

// Values copied from the source keep NULL as NULL.
const ColumnMap<Endereco> kEndereco("CLIENTE_ENDERECO_ENTREGA", {
    {"NR_SEQUENCIA", [](const Endereco& e) { return Value(e.sequencia); }},
    {"DS_TITULO", 50,
     [](const Endereco& e) {
         // Only a null title becomes ENTREGA; an empty one is not replaced here.
         const Value& titulo = e.src["DESCREND"];
         return titulo.isNull() ? Value("ENTREGA") : rules::asRead(titulo, 50);
     }},
    {"DS_ENDERECO", 100, [](const Endereco& e) { return rules::trimmedOrNull(e.src["ENDER"], 100); }},
    {"NR_ENDERECO", 7, [](const Endereco& e) { return rules::trimmedOrNull(e.src["ENDNR"], 7); }},
    {"DS_COMPLEMENTO", 255, [](const Endereco& e) { return rules::trimmedOrNull(e.src["ENDCP"], 255); }},
    {"CD_CEP", 8, [](const Endereco& e) { return rules::cep(e.src["NRCEP"]); }},
    {"DS_PROXIMIDADE"},
    {"NM_USUARIO_NREC"},
    {"NM_USUARIO"},
    {"DT_ATUALIZACAO"},
    {"DT_ATUALIZACAO_NREC"},
    {"CD_BAIRRO", [](const Endereco& e) { return e.bairro; }},
    {"CD_CIDADE", [](const Endereco& e) { return e.cidade; }},
    {"SG_ESTADO", 2, [](const Endereco& e) { return e.estado; }},
    {"CODIGOCLIENTE", [](const Endereco& e) { return e.src["CDCLI"]; }},
    {"NR_SEQ_REGIAO"},
    {"DS_OBSERVACAO"},
    {"DDD_TELEFONE", 4, [](const Endereco& e) { return rules::asReadOrNull(e.src["NRDDD"], 4); }},
    {"NR_TELEFONE", 20, [](const Endereco& e) { return rules::asReadOrNull(e.src["NRTEL"], 20); }},
    {"DDD_CELULAR", 4, [](const Endereco& e) { return rules::asReadOrNull(e.src["NRDDD2"], 4); }},
    {"NR_CELULAR", 20, [](const Endereco& e) { return rules::asReadOrNull(e.src["NRTEL2"], 20); }},
    {"DS_CONTATO_TEL"},
    {"DS_CONTATO_CEL", 50, [](const Endereco& e) { return rules::asReadOrNull(e.src["OCENDER"], 50); }},
    {"DS_EMAIL"},
    {"IE_ATIVO", [](const Endereco&) { return Value("A"); }},
});

// A sent address with the clients its failure message would name.
struct EnvioEndereco {
    // The connection's sent() value taken right after this address was sent, to be compared with
    // the statement number of a DbError.
    long long numero;
    std::string clienteEndereco, clienteOrigem;
};
// More than the target connection keeps in flight.
constexpr std::size_t kEnviadosLembrados = 512;

// Text that does not parse as a 32-bit integer counts as 0. A start of 100 with an unreadable end
// gives the range 100 to 0, which selects nothing.
long long codigoDoParametro(const Options& options, const std::string& control) {
    return text::parseInt32(options.text(control)).value_or(0);
}

// An empty state stays unset; one the state table does not know becomes "MG".
// The state table is asked once per distinct code.
class EstadosDoEndereco {
public:
    Value estado(Context& ctx, const Value& uf) {
        if (uf.isNull() || uf.asText().empty()) return Value();
        // The key is the code exactly as the source spells it, so SP and sp are asked separately.
        // The answer is stored even when it is the MG fallback, so an unknown code is not asked
        // again either.
        auto it = respostas_.find(uf.asText());
        if (it == respostas_.end()) it = respostas_.emplace(uf.asText(), ValidarSiglaEstado(ctx, uf.asText(), "MG")).first;
        return it->second;
    }

private:
    std::unordered_map<std::string, std::string> respostas_;
};

}  // namespace

void MigrarEnderecosEntrega(Context& ctx) {
    // Both limits are read before the guard, so a failure to read the options is not reported as a
    // failure of this area.
    const long long inicio = codigoDoParametro(ctx.options, "ed_ClienteInicio");
    const long long fim = codigoDoParametro(ctx.options, "ed_ClienteFim");

    runGuarded(ctx, "Importar Endereco Entrega Clientes", "Erro ao importar endereco entrega clientes!\r", [&] {
        // The failure message names the client of the address being written
        // and the client of the source row; a refusal that surfaces rows
        // later is named after the row that sent it.
        std::string clienteEndereco, clienteOrigem;
        // Declared outside the try so that the handlers below can still search it.
        std::deque<EnvioEndereco> enviados;
        try {
            // New addresses continue from the highest number present: with 500 in the table, the
            // first one chosen gets 501.
            long long sequencia = BuscarMaiorCodigo(ctx, "CLIENTE_ENDERECO_ENTREGA", "NR_SEQUENCIA");
            long long bairros = ProximoBairro(ctx);
            long long cidades = ProximaCidade(ctx);

            SourceCursor enderecos =
                ctx.source.open(kDadosClienteEndereco, {{"CODIGOINICIO", inicio}, {"CODIGOFIM", fim}});
            const long long encontrados = enderecos.count();
            ctx.ui.IniciarProgresso("Migrar Endereços de Entrega", std::to_string(encontrados));

            CodigosExistentes clientes = CodigosClientes();
            // Created once for the run, so its answers serve all blocks.
            EstadosDoEndereco estados;
            long long walked = 0;
            // The source key joins client and OCENDER, as in 15|2, while the target side is the
            // number given here. The record ties the two together, since the address table gets a
            // new number.
            Reconhecimento ja(ctx, "Endereco Entrega", "CLIENTE_ENDERECO_ENTREGA", "NR_SEQUENCIA::text");
            PercorrerBlocos(enderecos, [&](const ResultSet& bloco) {
                // The block's addresses are chosen first, so that their
                // records go in one row ahead of them; a row that fails the
                // area ends the choice, the addresses before it are written
                // and its failure stands, named after its clients.
                struct Plano {
                    Row row;
                    // Stays false for a recognised row or one without a client. Such a row remains
                    // in the plan so that the second loop still counts it.
                    bool grava = false;
                    long long sequencia = 0;
                    Value bairro, cidade, estado;
                };
                std::vector<Plano> planos;
                std::vector<std::pair<std::string, std::string>> registros;
                std::exception_ptr falha;
                std::string falhaEndereco, falhaOrigem;
                for (Row row : bloco) {
                    // Added before the checks, so a skipped row keeps its place. The reference is
                    // valid only until the list next grows, so it must not be used beyond this
                    // step.
                    Plano& p = planos.emplace_back(Plano{row});
                    try {
                        // Cleared for each row and set again only once the address gets its
                        // number, so a failure in the checks names the source client alone.
                        falhaEndereco.clear();
                        falhaOrigem = row["CDCLI"].asText();
                        // Only for clients already in the target; a skipped address takes no number.
                        const std::string chave = row["CDCLI"].asText() + "|" + row["OCENDER"].asText();
                        if (ja.reconhecida(chave)) continue;
                        // An address cannot be attached to a client that was not migrated; it is
                        // noted as ignored and the walk goes on.
                        if (!clientes.contem(ctx, row["CDCLI"].asInt())) {
                            ctx.registro.ignorada("sem cliente no Solenne");
                            continue;
                        }
                        // Numbers are taken only after both checks. If the first and third of
                        // three rows are accepted after 500, they get 501 and 502.
                        p.sequencia = ++sequencia;
                        falhaEndereco = row["CDCLI"].asText();
                        if (!row["BAIRR"].isNull()) p.bairro = BuscarOuCriarBairro(ctx, row["BAIRR"].asText(), bairros);
                        if (!row["MUNIC"].isNull()) p.cidade = BuscarOuCriarCidade(ctx, row["MUNIC"].asText(), cidades);
                        p.estado = estados.estado(ctx, row["UNFED"]);
                        // Set after the lookups, so a row is written only when its neighbourhood,
                        // city and state were settled without a failure.
                        p.grava = true;
                        registros.emplace_back(chave, std::to_string(p.sequencia));
                    } catch (...) {
                        // The failed row leaves the plan and the exception is kept for later. If
                        // row 5 of 10 fails, rows 1 to 4 are still handled below, and rows 6 to 10
                        // are not looked at.
                        planos.pop_back();
                        falha = std::current_exception();
                        break;
                    }
                }
                bool registrados = false;
                for (const Plano& p : planos) {
                    ctx.ui.processEvents();
                    clienteEndereco.clear();
                    clienteOrigem = p.row["CDCLI"].asText();
                    if (p.grava) {
                        // The records go once per block, just before its first address. A block
                        // with nothing to write registers nothing.
                        if (!registrados) ja.registrarBloco(registros);
                        registrados = true;
                        // Refers to the row inside the plan, which no longer changes in this loop.
                        const Endereco endereco{p.row, p.sequencia, p.bairro, p.cidade, p.estado};
                        clienteEndereco = p.row["CDCLI"].asText();
                        ctx.target.send(kEndereco.insert(), kEndereco.params(endereco));
                        // sent() must be read directly after the send; another statement in
                        // between would give this address the wrong number.
                        enviados.push_back({ctx.target.sent(), clienteEndereco, clienteOrigem});
                        // Drops the oldest entry, so the list stays at 512 however long the run
                        // is.
                        if (enviados.size() > kEnviadosLembrados) enviados.pop_front();
                        ctx.registro.gravada();
                    }
                    ++walked;
                    ctx.ui.AvancarProgresso(walked);
                    // Called for skipped rows as well, once per planned row.
                    CommitWork(ctx);
                }
                // Raised only now, after the earlier rows were sent. The names are put back first
                // because the loop above has overwritten them with those of the last planned row.
                if (falha) {
                    clienteEndereco = falhaEndereco;
                    clienteOrigem = falhaOrigem;
                    std::rethrow_exception(falha);
                }
            });
            // No address is current any more, so a failure in the closing steps does not carry the
            // last row's client, unless it matches a remembered send.
            clienteEndereco.clear();
            clienteOrigem.clear();
            ctx.ui.FinalizarProgresso();

            // The numbers were counted here and not drawn from the sequence, so it is restarted
            // from the highest one in the table.
            ReiniciarSequencia(
                ctx, "PROXIMO_CLI_END_ENTREGA",
                ProximoCodigo(BuscarMaiorCodigo(ctx, "CLIENTE_ENDERECO_ENTREGA", "NR_SEQUENCIA"), walked));
            ctx.log.GravarLog("Importar Endereco Entrega Clientes",
                              "Enderecos Encontrados: " + std::to_string(encontrados) +
                                  " | Gravados: " + std::to_string(walked));
            MigrationControl(ctx.target, ctx.ui).MarcarImportado(17);
        } catch (const DbError& e) {
            // A statement number of 0 matches nothing. If the send for client 15 is refused while
            // client 18 is being written, the match brings back 15; without a match the current
            // names stay.
            for (const EnvioEndereco& env : enviados)
                if (e.statement() != 0 && env.numero == e.statement()) {
                    clienteEndereco = env.clienteEndereco;
                    clienteOrigem = env.clienteOrigem;
                }
            // Appends the two clients to the message and keeps the SQL state, so whoever catches
            // it can still tell the kind of database error.
            throw DbError(std::string(e.what()) + " " + clienteEndereco + " " + clienteOrigem, e.sqlState());
        } catch (const std::exception& e) {
            // Other failures get the same ending but become a runtime_error, so their original
            // type does not reach the guard.
            throw std::runtime_error(std::string(e.what()) + " " + clienteEndereco + " " + clienteOrigem);
        }
    });
}

const char* sqlDadosClienteEndereco() { return kDadosClienteEndereco; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaEnderecoEntrega() { return kEndereco.tabela(); }

}  // namespace rd
