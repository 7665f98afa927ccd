/*
 * Copies the suppliers of the source into FORNECEDOR, keeping their codes. Each block is walked
 * twice: the first pass gathers the texts of rows not yet recognised and hands them over together
 * for cleaning, the second builds a Fornecedor for each such row, finding or creating its district
 * and city, and sends the insert. Reconhecimento decides in both passes which rows to skip, and
 * its record travels with the insert. After the final commit the supplier sequence is restarted,
 * the log written and the area marked as imported.
 */
#include "migration/engine/Migrations.h"
#include "migration/catalogue/ConsultasOrigem.h"

#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/AnsiToUtf8.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <string>

namespace rd {
namespace {

// The column map and TextosFornecedor read these columns by alias, so an alias can change only
// together with them. The observation text ends up as the address complement, and the contact
// telephone as the fax number.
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
    // As stored: the postal code rule takes a dash, a text or a number.
    "  NR_CEP as FORN_CEP,\n"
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

// Cast to text because the walk passes FORN_ID to Reconhecimento as text.
const char* const kChaveFornecedor = "CODIGOFORNECEDOR::text";

// The supplier as written: the source row and what the target gave for it.
struct Fornecedor {
    // A reference, not a copy: the Fornecedor may not outlive the row of the block it was built
    // from. The walk creates one per iteration and is done with it once the parameters are made.
    const Row& src;
    std::string nome, endereco, complemento;  // cleaned by the server
    // Codes in the target, not names. Both stay NULL when the source row has no district or city.
    Value bairro;
    Value cidade;
    std::string contato;  // likewise
};

// Texts copied from the source are taken as text: NULL is written as the
// empty text.
const ColumnMap<Fornecedor> kFornecedor("FORNECEDOR", {
    {"CODIGOFORNECEDOR", [](const Fornecedor& f) { return f.src["FORN_ID"]; }},
    {"CODIGOCIDADE", [](const Fornecedor& f) { return f.cidade; }},
    {"CODIGOBAIRRO", [](const Fornecedor& f) { return f.bairro; }},
    {"NOMEFORNECEDOR", 50, [](const Fornecedor& f) { return rules::asRead(f.nome, 50); }},
    {"ENDERECOFORNECEDOR", 50, [](const Fornecedor& f) { return rules::asRead(f.endereco, 50); }},
    {"NUMEROENDERECOFORNECEDOR"},
    {"COMPLEMENTOFORNECEDOR", 20, [](const Fornecedor& f) { return rules::asRead(f.complemento, 20); }},
    {"CEPFORNECEDOR", 8, [](const Fornecedor& f) { return rules::cep(f.src["FORN_CEP"]); }},
    {"DDDFORNECEDOR", 4, [](const Fornecedor& f) { return rules::asRead(f.src["FORN_DDD"], 4); }},
    {"TELEFONEFORNECEDOR", 20, [](const Fornecedor& f) { return rules::asRead(f.src["FORN_FONE1"], 20); }},
    {"FAXFORNECEDOR", 20, [](const Fornecedor& f) { return rules::asRead(f.src["FORN_FONE2"], 20); }},
    {"EMAILFORNECEDOR", 60, [](const Fornecedor& f) { return rules::asRead(f.src["FORN_EMAIL"], 60); }},
    {"CONTATOFORNECEDOR", 50, [](const Fornecedor& f) { return rules::asRead(f.contato, 50); }},
    {"CNPJFORNECEDOR", 14, [](const Fornecedor& f) { return rules::document(f.src["FORN_CNPJ"], 14); }},
    {"IEFORNECEDOR", 20, [](const Fornecedor& f) { return rules::asRead(f.src["FORN_IE"], 20); }},
    {"AGENCIAFORNECEDOR"},
    {"CONTAFORNECEDOR"},
    {"RESPONSAVELTECNICOFORNECEDOR"},
    {"ALVARASANITARIOFORNECEDOR"},
    {"AUTORIZACAOFUNCIONAMENTOFORNEC"},
    {"AUTORIZACAOESPECIALFORNECEDOR"},
    {"CODIGOBANCO"},
    {"HOMEPAGEFORNECEDOR", 60, [](const Fornecedor& f) { return rules::asRead(f.src["HOMEPAGE"], 60); }},
    {"TELEFONECONTATOFORNECEDOR"},
    {"SIGLAESTADO", 2, [](const Fornecedor& f) { return rules::siglaUF(f.src["UF"]); }},
    {"CADASTROFARMACIAFORNECEDOR"},
    {"CPFFORNECEDOR", 11, [](const Fornecedor& f) { return rules::document(f.src["CPFFORNECEDOR"], 11); }},
});

// The texts of a row as the server cleans them, taken before the cleaning.
struct TextosFornecedor {
    std::string nome, endereco, complemento, contato;

    // The address and the complement pass through rules::trimmed with their column width before
    // the cleaning; the name and the contact go whole and meet their width of 50 only in the
    // column map. A NULL reads as the empty text, so cleaning needs no special case.
    explicit TextosFornecedor(const Row& r)
        : nome(r["FORN_RAZAO"].asText()),
          endereco(rules::trimmed(r["FORN_ENDERECO"], 50).asText()),
          complemento(AnsiToUtf8(rules::trimmed(r["FORN_OBS"], 20).asText())),
          contato(r["FORN_CONTATO"].asText()) {}
};

}  // namespace

void MigrarFornecedores(Context& ctx) {
    runGuarded(ctx, "Migrar Fornecedor", "ERRO AO MIGRAR FORNECEDOR: ", [&] {
        SourceCursor origem = ctx.source.open(kDadosFornecedor);
        const std::string encontrados = std::to_string(origem.count());
        // The highest codes in use are read once, ahead of the walk, and passed to each
        // find-or-create call below.
        long long cidades = BuscarMaiorCodigo(ctx, "CIDADE", "CODIGOCIDADE");
        long long bairros = BuscarMaiorCodigo(ctx, "BAIRRO", "CODIGOBAIRRO");
        ctx.ui.IniciarProgresso("Migrar Fornecedor", encontrados);
        ctx.target.startTransaction();
        long long gravados = 0;
        Reconhecimento ja(ctx, "Fornecedor", "FORNECEDOR", kChaveFornecedor);
        // The statement and its parameters both go through comRegistro, here and at the send;
        // wrapping only one of them would leave the two out of step.
        const std::string insere = ja.comRegistro(kFornecedor.insert());

        PercorrerBlocos(origem, [&](const ResultSet& bloco) {
            std::vector<TextosFornecedor> textos;
            std::vector<std::string> antecipados;
            for (const Row& r : bloco) {
                // Added for skipped rows too, because the second pass finds the texts by
                // r.index(). If row 1 of three were left out, row 2 would look past the end. The
                // reference is good only until the next emplace_back, which may move the vector's
                // elements.
                const TextosFornecedor& t = textos.emplace_back(r);
                if (ja.contem(r["FORN_ID"].asText())) continue;
                // Copies the strings, so later growth of textos does not touch them. A block of
                // 100 rows with 40 recognised hands over 60 times 4, or 240 texts.
                antecipados.insert(antecipados.end(), {t.nome, t.endereco, t.complemento, t.contato});
            }
            // Must come before the second pass, which asks NormalizarTexto for these texts one by
            // one. Both passes read the same TextosFornecedor, so the strings asked for are the
            // ones announced here.
            AnteciparTextos(ctx, antecipados);

            for (const Row& r : bloco) {
                // Called ahead of the skip, since a recognised row never reaches AvancarProgresso
                // and a long run of them would otherwise leave the window unresponsive.
                ctx.ui.processEvents();
                const TextosFornecedor& t = textos[r.index()];
                if (ja.reconhecida(r["FORN_ID"].asText())) continue;
                // Filled in this order: a district or city created commits at once.
                const Fornecedor f{
                    .src = r,
                    .nome = NormalizarTexto(ctx, t.nome, 0),
                    .endereco = NormalizarTexto(ctx, t.endereco, 0),
                    .complemento = NormalizarTexto(ctx, t.complemento, 0),
                    .bairro = r["BAIRRO"].isNull()
                                  ? Value()
                                  : Value(BuscarOuCriarBairro(ctx, text::trim(r["BAIRRO"].asText()), bairros)),
                    .cidade = r["CIDADE"].isNull()
                                  ? Value()
                                  : Value(BuscarOuCriarCidade(ctx, text::trim(r["CIDADE"].asText()), cidades)),
                    .contato = NormalizarTexto(ctx, t.contato, 0),
                };
                // The key given here is the same FORN_ID text that contem and reconhecida are
                // asked about; a different form of it would not be matched.
                ctx.target.send(insere, ja.comRegistro(kFornecedor.params(f), r["FORN_ID"].asText()));
                ConfirmarAberta(ctx);
                // Recognised rows are not counted. With 100 found and 40 recognised, the gauge
                // stops at 60 percent and the log says 100 found and 60 written.
                ++gravados;
                ctx.registro.gravada();
                ctx.ui.AvancarProgresso(gravados);
            }
        });

        ctx.target.commit();
        ctx.ui.FinalizarProgresso();
        // The codes come from the source and not from the sequence, which therefore knows nothing
        // of them. The highest code is read again after the walk, so it takes in the rows just
        // written as well as those already there.
        ReiniciarSequencia(ctx, "PROXIMO_FORNECEDOR",
                           ProximoCodigo(BuscarMaiorCodigo(ctx, "FORNECEDOR", "CODIGOFORNECEDOR"), gravados));
        ctx.log.GravarLog("Migrar Fornecedor",
                          "Fornecedores Encontrados: " + encontrados + " | Gravados: " + std::to_string(gravados));
        // Comes last, so an exception in any earlier step leaves the area unmarked.
        MigrationControl(ctx.target, ctx.ui).MarcarImportado(12);
    });
}

const char* sqlDadosFornecedor() { return kDadosFornecedor; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaFornecedor() { return kFornecedor.tabela(); }

}  // namespace rd
