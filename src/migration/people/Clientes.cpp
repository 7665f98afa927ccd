/*
 * Copies the source's clients into CLIENTE in code order, skipping the codes the target already
 * has. kDadosCliente reads the rows, and kCliente turns each one, wrapped in a Cliente, into the
 * parameters of the insert. MigrarClientes walks the rows in blocks: it first gathers the names of
 * a block to have them cleaned together, then writes row by row, finding or creating
 * neighbourhoods and cities on the way. Once the batch is finished, it restarts the client
 * sequence from the highest code, writes the log and marks the area as imported.
 */
#include "migration/engine/BatchCommit.h"
#include "migration/people/ConsultasOrigem.h"
#include "migration/people/BuscasPessoa.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <exception>
#include <string>
#include <vector>

namespace rd {
namespace {

// The left joins keep a client that has neither a personal nor a company record; its document is
// then null. Where both exist, coalesce takes the CPF. A client with two records in a joined table
// comes out as two rows with the same code.
const char* const kDadosCliente =
    "select\n"
    "  c.CD_CLIENTE as CLI_ID,\n"
    "  c.NM_CLIENTE as CLI_RAZAO,\n"
    "  coalesce(c1.NR_CPF, c2.NR_CNPJ) as CLI_CPF_CNPJ,\n"
    "  cast(c1.NR_RG as varchar(20)) as CLI_RG_IE,\n"
    "  c.DS_ENDERECO as CLI_ENDERECO,\n"
    "  c.NR_CEP as CLI_CEP,\n"
    "  c.NR_TELEFONE as CLI_FONE1,\n"
    "  c.NR_TELEFONE_CELULAR as CLI_FONE2,\n"
    "  c.DS_OBSERVACOES as CLI_OBS,\n"
    "  cast(substring(c.NR_ENDERECO from 1 for 7) as varchar(7)) as CLI_NUMERO,\n"
    "  c.DS_COMPLEMENTO as CLI_COMPLEMENTO,\n"
    "  c.DT_NASCIMENTO as DT_NASCIMENTO,\n"
    "  c.DS_EMAIL as DS_EMAIL,\n"
    "  c.NM_BAIRRO as BAIRRO,\n"
    "  c.NM_CIDADE as CIDADE,\n"
    "  c.NM_UF as UF\n"
    "from T_CLIENTE c\n"
    "left join T_CLIENTE_PES_FISICA c1 on (c.CD_CLIENTE = c1.CD_CLIENTE)\n"
    "left join T_CLIENTE_PES_JURIDICA c2 on (c.CD_CLIENTE = c2.CD_CLIENTE)\n"
    "order by c.CD_CLIENTE";

// One source row plus the values that need the context to be found. The column rules receive only
// this struct, so lookups must be done before params() is called.
struct Cliente {
    // A reference, not a copy: the row must outlive the Cliente, which holds while both belong to
    // the same loop step.
    const Row& src;
    Value bairro;
    Value cidade;
    std::string nome;  // trimmed, cleaned by the server and cut to its column
};

// The document arrives as a number: written in general form, so a CPF loses
// its leading zeros as it always did in this target.
Value cpfCnpj(const Value& v) {
    if (v.isNull()) return Value();
    return rules::document(rules::asRead(text::formatGeneral(v.asDouble()), 20), 18);
}

// Null stays null. Otherwise the text is trimmed to 20 and then loses its backslashes, so 12\34
// becomes 1234.
Value rg(const Value& v) {
    if (v.isNull()) return Value();
    return text::replaceAll(rules::trimmed(v, 20).asText(), "\\", "");
}

// A column given by name alone has no value rule. NOMEROTULOCLIENTE starts from the cleaned name,
// not from the source text, so the label and the name agree up to its 30 characters.
const ColumnMap<Cliente> kCliente("CLIENTE", {
    {"CODIGOCLIENTE", [](const Cliente& c) { return c.src["CLI_ID"]; }},
    {"CODIGOTIPODOCUMENTO"},
    {"CODIGOBAIRRO", [](const Cliente& c) { return c.bairro; }},
    {"CODIGOCIDADE", [](const Cliente& c) { return c.cidade; }},
    {"SIGLAESTADO", 2, [](const Cliente& c) { return rules::siglaUF(c.src["UF"]); }},
    {"NOMECLIENTE", 50, [](const Cliente& c) { return Value(c.nome); }},
    {"DDDTELEFONECLIENTE"},
    {"TELEFONECLIENTE", 20, [](const Cliente& c) { return rules::asRead(c.src["CLI_FONE1"], 20); }},
    {"DDDCELULARCLIENTE"},
    {"CELULARCLIENTE", 20, [](const Cliente& c) { return rules::asRead(c.src["CLI_FONE2"], 20); }},
    {"ENDERECOCLIENTE", 50, [](const Cliente& c) { return rules::trimmed(c.src["CLI_ENDERECO"], 50); }},
    {"NUMEROENDERECOCLIENTE", 7, [](const Cliente& c) { return rules::trimmed(c.src["CLI_NUMERO"], 7); }},
    {"COMPLEMENTOCLIENTE", 20, [](const Cliente& c) { return rules::trimmed(c.src["CLI_COMPLEMENTO"], 20); }},
    {"CEPCLIENTE", 8, [](const Cliente& c) { return rules::cep(c.src["CLI_CEP"]); }},
    {"NOMEROTULOCLIENTE", 30, [](const Cliente& c) { return rules::trimmed(c.nome, 30); }},
    {"EMAILCLIENTE", 60, [](const Cliente& c) { return rules::asRead(c.src["DS_EMAIL"], 60); }},
    {"NUMERODOCUMENTOCLIENTE"},
    {"ORGAOEXPEDIDORCLIENTE"},
    {"DATAEXPEDICAOCLIENTE"},
    {"CODIGOCONVENIO"},
    {"DATANASCIMENTOCLIENTE", [](const Cliente& c) { return c.src["DT_NASCIMENTO"]; }},
    {"NUMEROCONVENIOCLIENTE"},
    {"MENSAGEMVENDACLIENTE", 100, [](const Cliente& c) { return rules::asReadOrNull(c.src["CLI_OBS"], 100); }},
    {"OBSERVACAOOPCLIENTE"},
    {"CPFCNPJCLIENTE", 18, [](const Cliente& c) { return cpfCnpj(c.src["CLI_CPF_CNPJ"]); }},
    {"RGCLIENTE", 20, [](const Cliente& c) { return rg(c.src["CLI_RG_IE"]); }},
    {"CONVENIOATIVOCLIENTE"},
    {"IE_ATIVO", [](const Cliente&) { return Value("A"); }},
});

}  // namespace

void MigrarClientes(Context& ctx) {
    // A failure of the target's counters reaches the run.
    long long bairros = ProximoBairro(ctx);
    long long cidades = ProximaCidade(ctx);

    runGuarded(ctx, "Migrar Clientes", "Erro ao importar clientes!\r", [&] {
        SourceCursor clientes = AbrirDados(ctx, kDadosCliente);
        // A count the source cannot give is not worth a message.
        long long encontrados = 0;
        // If the count fails, encontrados stays 0 and the progress display and the log show 0; the
        // walk does not depend on it.
        try {
            encontrados = clientes.count();
        } catch (const std::exception&) {
        }
        ctx.ui.IniciarProgresso("Importar Clientes", std::to_string(encontrados));
        CodigosExistentes existentes = CodigosClientes();
        // The batch is told of each walked row, written or skipped, and commits through
        // CommitWork.
        BatchCommit batch([&] { CommitWork(ctx); });
        ctx.target.prepareRow(kCliente.insert());
        long long walked = 0;
        // Two passes over the block. The first collects the names of clients not yet in the
        // target, trimmed exactly as the second pass trims them; if the two trims differed, the
        // names prepared would not be the ones asked for later.
        PercorrerBlocos(clientes, [&](const ResultSet& bloco) {
            std::vector<std::string> nomes;
            for (Row row : bloco)
                if (!existentes.contem(ctx, row["CLI_ID"].asInt())) nomes.push_back(text::trim(row["CLI_RAZAO"].asText()));
            AnteciparTextos(ctx, nomes);

            for (Row row : bloco) {
                ctx.ui.processEvents();
                const long long codigo = row["CLI_ID"].asInt();
                if (!existentes.contem(ctx, codigo)) {
                    // The cut to 50 comes last because cleaning may change the length of the name.
                    Cliente cliente{row, Value(), Value(),
                                    text::left(NormalizarTexto(ctx, text::trim(row["CLI_RAZAO"].asText()), 0), 50)};
                    // A null neighbourhood or city leaves its code null, and nothing is looked up
                    // or created for it.
                    if (!row["BAIRRO"].isNull()) cliente.bairro = BuscarOuCriarBairro(ctx, row["BAIRRO"].asText(), bairros);
                    if (!row["CIDADE"].isNull()) cliente.cidade = BuscarOuCriarCidade(ctx, row["CIDADE"].asText(), cidades);
                    ctx.target.sendRowAlone(kCliente.insert(), kCliente.params(cliente));
                    // Adds the code just sent, so that a second row of the same client, which the
                    // joins can produce, is taken as existing.
                    existentes.inserido(codigo);
                    ctx.registro.gravada();
                } else {
                    ctx.registro.ignorada("cliente já existe no Solenne");
                }
                // Skipped rows count too: with 10 rows of which 3 exist, the progress still ends
                // at 10.
                ++walked;
                ctx.ui.AvancarProgresso(walked);
                batch.rowWalked();
            }
        });
        // Must come before the closing steps, so that the batch is complete when the highest code
        // is read.
        batch.finish();
        ctx.ui.FinalizarProgresso();

        // Clients keep their source codes, so the inserts take nothing from the sequence; it has
        // to be moved past them here.
        ReiniciarSequencia(ctx, "PROXIMO_CLIENTE",
                           ProximoCodigo(BuscarMaiorCodigo(ctx, "CLIENTE", "CODIGOCLIENTE"), walked));
        ctx.log.GravarLog("Migrar Clientes", "Clientes Encontrados: " + std::to_string(encontrados) +
                                                 " | Gravados: " + std::to_string(walked));
        // Reached only when nothing above threw, so an interrupted import is not marked as done.
        MigrationControl(ctx.target, ctx.ui).MarcarImportado(5);
    });
}

const char* sqlDadosCliente() { return kDadosCliente; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaCliente() { return kCliente.tabela(); }

}  // namespace rd
