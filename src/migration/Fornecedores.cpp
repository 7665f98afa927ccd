/*
 * Copies the source's suppliers into FORNECEDOR, one insert and one commit per row. The source
 * rows and the highest city and neighbourhood codes are read first; then the guarded body fills
 * one reused LinhaDestino by column name, taking city and neighbourhood codes from the
 * BuscarOuCriar helpers. The sequence, the log entry and the import mark come after the loop, so
 * they are reached only when no supplier raised an error.
 */
#include "Migrations.h"

#include "AnsiToUtf8.h"
#include "Guarded.h"
#include "LinhaDestino.h"
#include "MigrationLog.h"
#include "Steps.h"
#include "../data/MigrationControl.h"
#include "../data/SourceConnection.h"
#include "../data/TargetConnection.h"
#include "../data/Text.h"
#include "../data/UserInterface.h"

#include <string>

namespace rd {
namespace {

// The loop reads the rows by these aliases. FORN_DDD is a constant NULL, as the source statement
// supplies no separate area code.
const char* const kDadosFornecedor =
    "/* qu_DadosFornecedor */\n"
    "select\n"
    "  CD_FORNECEDOR as FORN_ID,\n"
    "  RS_FORNECEDOR as FORN_RAZAO,\n"
    "  NM_FORNECEDOR as FORN_FANTASIA,\n"
    "  NR_CNPJ as FORN_CNPJ,\n"
    "  NR_CPF as CPFFORNECEDOR,\n"
    "  NR_INSC_ESTADUAL as FORN_IE,\n"
    "  DS_ENDERECO as FORN_ENDERECO,\n"
    "  NR_FORNECEDOR as FORN_NUMEROENDERECO,\n"
    "  DS_OBSERVACAO as FORN_OBS,\n"
    "  substring(cast(NR_CEP as integer) from 1 for 8) as FORN_CEP,\n"
    "  cast(null as varchar(4)) as FORN_DDD,\n"
    "  NR_TELEFONE as FORN_FONE1,\n"
    "  NR_TELEFONE_CONTATO as FORN_FONE2,\n"
    "  NM_CONTATO as FORN_CONTATO,\n"
    "  DS_HOMEPAGE as HOMEPAGE,\n"
    "  DS_EMAIL as FORN_EMAIL,\n"
    "  NM_BAIRRO as BAIRRO,\n"
    "  NM_CIDADE as CIDADE,\n"
    "  NM_UF as UF\n"
    "from T_FORNECEDOR\n"
    "order by CD_FORNECEDOR";

// The columns of the supplier insert, with the widths the row accepts.
const std::vector<ColunaDestino> kColunasFornecedor = {
    {"CODIGOFORNECEDOR"},
    {"CODIGOCIDADE"},
    {"CODIGOBAIRRO"},
    {"NOMEFORNECEDOR", 50},
    {"ENDERECOFORNECEDOR", 50},
    {"NUMEROENDERECOFORNECEDOR"},
    {"COMPLEMENTOFORNECEDOR", 20},
    {"CEPFORNECEDOR", 8},
    {"DDDFORNECEDOR", 4},
    {"TELEFONEFORNECEDOR", 20},
    {"FAXFORNECEDOR", 20},
    {"EMAILFORNECEDOR", 60},
    {"CONTATOFORNECEDOR", 50},
    {"CNPJFORNECEDOR", 14},
    {"IEFORNECEDOR", 20},
    {"AGENCIAFORNECEDOR"},
    {"CONTAFORNECEDOR"},
    {"RESPONSAVELTECNICOFORNECEDOR"},
    {"ALVARASANITARIOFORNECEDOR"},
    {"AUTORIZACAOFUNCIONAMENTOFORNEC"},
    {"AUTORIZACAOESPECIALFORNECEDOR"},
    {"CODIGOBANCO"},
    {"HOMEPAGEFORNECEDOR", 60},
    {"TELEFONECONTATOFORNECEDOR"},
    {"SIGLAESTADO", 2},
    {"CADASTROFARMACIAFORNECEDOR"},
    {"CPFFORNECEDOR", 11},
};

// The source statement passes the postal code through an integer, which
// drops its leading zeros; they are put back.
std::string cepComZeros(const std::string& cep) {
    // A code of 1234567 becomes 01234567. An empty code stays empty instead of turning into eight
    // zeros, and a code with anything but digits, or with 8 or more characters, is returned as it
    // is.
    if (!cep.empty() && cep.size() < 8 && text::digitsOnly(cep) == cep) return text::leftPad(cep, 8, '0');
    return cep;
}

}  // namespace

void MigrarFornecedores(Context& ctx) {
    // The reads up to the row count run outside the guarded body, so an exception from them goes
    // straight to the caller, before any progress is shown or a transaction is opened.
    const ResultSet origem = ctx.source.query(kDadosFornecedor);
    // Both counters live outside the loop and are handed to every lookup, which uses them when a
    // city or neighbourhood has to be created.
    long long cidades = BuscarMaiorCodigo(ctx, "CIDADE", "CODIGOCIDADE");
    long long bairros = BuscarMaiorCodigo(ctx, "BAIRRO", "CODIGOBAIRRO");
    const std::string encontrados = std::to_string(origem.rowCount());

    runGuarded(ctx, "Migrar Fornecedor", "ERRO AO MIGRAR FORNECEDOR: ", [&] {
        ctx.ui.IniciarProgresso("Migrar Fornecedor", encontrados);
        ctx.target.startTransaction();
        long long gravados = 0;
        // One row object serves all suppliers, so the insert text is built once.
        LinhaDestino linha("FORNECEDOR", kColunasFornecedor);

        for (const Row& r : origem) {
            ctx.ui.processEvents();
            // Without this, a supplier with no neighbourhood, city or valid state would inherit
            // the value of the one before it, because those columns are set conditionally.
            linha.limpar();
            linha.set("CODIGOFORNECEDOR", r["FORN_ID"]);
            linha.set("NOMEFORNECEDOR", NormalizarTexto(ctx, r["FORN_RAZAO"].asText(), 0));
            // A document written with its punctuation is longer than its column.
            linha.set("CNPJFORNECEDOR", text::fitDigits(r["FORN_CNPJ"].asText(), 14));
            linha.set("IEFORNECEDOR", r["FORN_IE"].asText());
            linha.set("ENDERECOFORNECEDOR",
                      NormalizarTexto(ctx, text::left(text::trim(r["FORN_ENDERECO"].asText()), 50), 0));
            // The address complement is filled from the supplier's observation text, trimmed and
            // cut to 20 before its conversion.
            linha.set("COMPLEMENTOFORNECEDOR",
                      NormalizarTexto(ctx, AnsiToUtf8(text::left(text::trim(r["FORN_OBS"].asText()), 20)), 0));
            // A NULL name creates nothing and leaves the code NULL; the city below follows the
            // same rule.
            if (!r["BAIRRO"].isNull())
                linha.set("CODIGOBAIRRO", BuscarOuCriarBairro(ctx, text::trim(r["BAIRRO"].asText()), bairros));
            if (!r["CIDADE"].isNull())
                linha.set("CODIGOCIDADE", BuscarOuCriarCidade(ctx, text::trim(r["CIDADE"].asText()), cidades));
            linha.set("CEPFORNECEDOR", cepComZeros(r["FORN_CEP"].asText()));
            // A state that fails the check is left NULL and the supplier is still written.
            if (SiglaUFValida(r["UF"])) linha.set("SIGLAESTADO", r["UF"].asText());
            linha.set("DDDFORNECEDOR", r["FORN_DDD"].asText());
            linha.set("TELEFONEFORNECEDOR", r["FORN_FONE1"].asText());
            linha.set("FAXFORNECEDOR", r["FORN_FONE2"].asText());
            linha.set("CONTATOFORNECEDOR", NormalizarTexto(ctx, r["FORN_CONTATO"].asText(), 0));
            linha.set("HOMEPAGEFORNECEDOR", r["HOMEPAGE"].asText());
            linha.set("EMAILFORNECEDOR", r["FORN_EMAIL"].asText());
            linha.set("CPFFORNECEDOR", text::fitDigits(r["CPFFORNECEDOR"].asText(), 11));

            ctx.target.execute(linha.insertSql(), linha.params());
            // Each supplier is committed by itself, so those already written stay when a later one
            // fails.
            ctx.target.commit();
            ++gravados;
            ctx.ui.AvancarProgresso(gravados);
        }

        // With an empty source no commit has run in the loop, and this one ends the transaction
        // opened above.
        ctx.target.commit();
        ctx.ui.FinalizarProgresso();
        // The highest code is read after the inserts and the number written is added to it: a
        // highest code of 40 with 10 suppliers written passes 50.
        ReiniciarSequencia(ctx, "PROXIMO_FORNECEDOR",
                           BuscarMaiorCodigo(ctx, "FORNECEDOR", "CODIGOFORNECEDOR") + gravados);
        ctx.log.GravarLog("Migrar Fornecedor",
                          "Fornecedores Encontrados: " + encontrados + " | Gravados: " + std::to_string(gravados));
        MigrationControl(ctx.target, ctx.ui).MarcarImportado(12);
    });
}

}  // namespace rd
