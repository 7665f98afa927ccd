/*
 * Imports the source's agreements into CONVENIO, holding them in memory until the whole source has
 * been read. Each row not recognised from earlier work gets its neighbourhood and city, is turned
 * into insert parameters by kConvenio and is queued together with a recognition record. After the
 * walk the records are registered, the inserts are sent in reading order and one commit follows.
 * Only then are the sequence restarted, the log written and the area marked as imported.
 */
#include "migration/people/BuscasPessoa.h"
#include "migration/people/ConsultasOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Steps.h"
#include "migration/engine/ValueRules.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/Text.h"
#include "data/UserInterface.h"

#include <string>
#include <vector>

namespace rd {
namespace {

// A table of another source layout; a source without it refuses the statement.
const char* const kDadosConvenio = "select * from public.cadconve";

// Lives only while one row is converted. It refers to the row without copying it, so it must not
// be kept beyond the loop step.
struct Convenio {
    const Row& src;
    Value bairro;
    Value cidade;
};

// The code goes through asInt here and in the recognition key, so both come from the same number.
// A null due day stays null, through intOrNull.
const ColumnMap<Convenio> kConvenio("CONVENIO", {
    {"CODIGOCONVENIO", [](const Convenio& c) { return Value(static_cast<long long>(c.src["cod_empresa"].asInt())); }},
    {"NOMECONVENIO", 50, [](const Convenio& c) { return rules::asRead(c.src["nom_empresa"], 50); }},
    {"DESCONTOCONVENIO", [](const Convenio& c) { return Value(c.src["prc_desconto"].asDouble()); }},
    {"DIARECEBIMENTOCONVENIO", [](const Convenio& c) { return rules::intOrNull(c.src["dia_vencto"]); }},
    {"CODIGOCIDADE", [](const Convenio& c) { return c.cidade; }},
    {"CODIGOBAIRRO", [](const Convenio& c) { return c.bairro; }},
    {"ENDERECOCONVENIO", 50, [](const Convenio& c) { return rules::asRead(c.src["end_empresa"], 50); }},
    {"NUMEROENDERECOCONVENIO", 7, [](const Convenio& c) { return rules::asRead(c.src["num_endereco"], 7); }},
    {"COMPLEMENTOCONVENIO", 20, [](const Convenio& c) { return rules::asRead(c.src["cmp_endereco"], 20); }},
    {"CEPCONVENIO", 8, [](const Convenio& c) { return rules::cep(c.src["cep_empresa"]); }},
    {"DDDCONVENIO"},
    {"TELEFONECONVENIO", 20, [](const Convenio& c) { return rules::asRead(c.src["num_fone"], 20); }},
    {"SIGLAESTADO", 2, [](const Convenio& c) { return rules::siglaUF(c.src["est_empresa"]); }},
    {"CNPJCONVENIO", 14, [](const Convenio& c) { return rules::document(c.src["num_cnpj"], 14); }},
    {"IECONVENIO", 20, [](const Convenio& c) { return rules::asRead(c.src["num_inscest"], 20); }},
    {"CADASTROFARMACIACONVENIO"},
    {"IDENTIFICADORCONVENIO"},
    {"ACRESCIMOCONVENIO"},
    {"CODIGOPERDIGAOCONVENIO"},
});

}  // namespace

void MigrarConvenios(Context& ctx) {
    // The whole migration is guarded, the source statement included: a source
    // of another layout that lacks the agreements fails here, not in the run.
    runGuarded(ctx, "Migrar Convenio", "Erro ao importar convenios!\r", [&] {
        // Unlike in the client migration, the counters are read inside the guard, so a failure
        // here is reported as a failure of this area.
        long long cidades = ProximaCidade(ctx);
        long long bairros = ProximoBairro(ctx);

        SourceCursor convenios = AbrirDados(ctx, kDadosConvenio);
        // The count is not optional here: if it throws, the area ends before any agreement is
        // read.
        const long long encontrados = convenios.count();
        ctx.ui.IniciarProgresso("Importar Convenio", std::to_string(encontrados));

        // The agreements are held until every row is read, then written in order.
        std::vector<Params> pendentes;
        // Pairs of source key and target code. An agreement keeps its source code, so both halves
        // are equal: code 42 gives the pair 42 and 42.
        std::vector<std::pair<std::string, std::string>> registros;
        // The last argument is the target's code as text, the same form as the second half of each
        // pair.
        Reconhecimento ja(ctx, "Convenio", "CONVENIO", "CODIGOCONVENIO::text");
        long long walked = 0;
        PercorrerBlocos(convenios, [&](const ResultSet& bloco) {
            for (Row row : bloco) {
                ctx.ui.processEvents();
                const std::string chave = std::to_string(row["cod_empresa"].asInt());
                // A recognised row moves the progress on but queues neither an insert nor a
                // record, and creates no neighbourhood or city.
                if (ja.reconhecida(chave)) {
                    ++walked;
                    ctx.ui.AvancarProgresso(walked);
                    continue;
                }
                Convenio convenio{row, Value(), Value()};
                // By the trimmed name, and a new one without "commit work".
                if (!row["bai_empresa"].isNull())
                    convenio.bairro = BuscarOuCriarBairro(ctx, text::trim(row["bai_empresa"].asText()), bairros, false);
                // The name is trimmed before the lookup, so padded and unpadded spellings of a
                // city meet in one code. A null name leaves the code null.
                if (!row["cid_empresa"].isNull())
                    convenio.cidade = BuscarOuCriarCidade(ctx, text::trim(row["cid_empresa"].asText()), cidades, false);
                // The parameters are built now, while the row of this block is still at hand; the
                // queue outlives the block.
                pendentes.push_back(kConvenio.params(convenio));
                // Must stay paired with the push above: each queued insert has exactly one record.
                registros.emplace_back(chave, chave);
                ++walked;
                ctx.ui.AvancarProgresso(walked);
            }
        });
        // Their records in one row, ahead of them.
        ja.registrarBloco(registros);
        // The select has no order of its own, so the agreements are written in whatever order the
        // source returned them.
        for (const Params& p : pendentes) ctx.target.send(kConvenio.insert(), p);
        // Counts only the queued agreements, while walked also includes the recognised ones.
        ctx.registro.gravada(static_cast<long long>(pendentes.size()));
        // Comes after the last insert, so a failure while reading or sending leaves before this
        // commit is reached.
        ctx.target.commit();
        ctx.ui.FinalizarProgresso();

        // The codes come from the source and not from the sequence, so the sequence is set again
        // from the highest code now in the table.
        ReiniciarSequencia(ctx, "PROXIMO_CONVENIO",
                           ProximoCodigo(BuscarMaiorCodigo(ctx, "CONVENIO", "CODIGOCONVENIO"), walked));
        ctx.log.GravarLog("Migrar Convenio", "Convenios Encontrados: " + std::to_string(encontrados) +
                                                 " | Gravados: " + std::to_string(walked));
        MigrationControl(ctx.target, ctx.ui).MarcarImportado(13);
    });
}

const char* sqlDadosConvenio() { return kDadosConvenio; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaConvenio() { return kConvenio.tabela(); }

}  // namespace rd
