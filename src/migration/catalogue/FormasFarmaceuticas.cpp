/*
 * Replaces the target's pharmaceutical forms with the active ones of the source. The source is
 * opened and counted first; then a single transaction makes sure the correlation column is there,
 * deletes the old forms, inserts the new ones block by block and sets their types by source
 * identifier. The commit comes only after the last type update, so the deletion, the rows and
 * their types take effect together.
 */
#include "migration/engine/Migrations.h"
#include "migration/catalogue/ConsultasOrigem.h"

#include "migration/engine/LeituraOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/ValueRules.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <string>

namespace rd {
namespace {

// The source's order number becomes the form code in the target, and forms whose ID_ATIVO is not
// 'S' are left out.
const char* const kDadosFormaFarmaceutica =
    "/* qu_DadosFormaFarmaceutica */\n"
    "select\n"
    "  cast(f1.NR_ORDEM as integer) as CODIGOFORMA,\n"
    "  cast(f1.DS_FORMA_FARMACEUTICA as varchar(50)) as DESCRICAOFORMA,\n"
    "  cast(f1.QT_DIAS_VALIDADE as integer) as VALIDADEFORMA,\n"
    "  cast(f1.VL_MINIMO as numeric(12,2)) as VALORMINIMOFORMA,\n"
    "  cast(case when (upper('INTERNO') like '%INTERNO%') then 'INTERNO' else 'EXTERNO' end as varchar(10)) as USOFORMA,\n"
    "  cast(0 as numeric(12,2)) as CUSTOADICIONALFORMA,\n"
    "  f1.ID_FORMA_FARMACEUTICA as ID_FORMA_FARMACEUTICA,\n"
    "  cast('' as varchar(2)) as ID_RECIPIENTE,\n"
    "  cast(0 as integer) as TIPOFORMA\n"
    "from T_TIPO_FORMA_FARMACEUTICA f1\n"
    "where ID_ATIVO = 'S'\n"
    "order by f1.NR_ORDEM";

// Has to run before the first insert: kForma writes id_forma_farmaceutica, and the updates in
// kTiposForma select by it.
const char* const kCriaCorrelacao =
    "select data.create_attribute_if_not_exists('data', 'formafarmaceutica', 'id_forma_farmaceutica', "
    "'varchar(2)');";
// Empties the whole table, including forms that have no counterpart in the source.
const char* const kApagaFormas = "DELETE FROM FORMAFARMACEUTICA;";
// Numbers pass through asInt and asDouble, so a NULL validity, minimum value or order number is
// written as 0, and a text that is not a number throws. TIPOFORMA starts at 1 for each row and is
// settled afterwards by kTiposForma.
const ColumnMap<Row> kForma("FORMAFARMACEUTICA", {
    {"CODIGOFORMA", [](const Row& r) { return Value(r["CODIGOFORMA"].asInt()); }},
    {"DESCRICAOFORMA", 50, [](const Row& r) { return rules::trimmed(r["DESCRICAOFORMA"], 50); }},
    {"TIPOFORMA", [](const Row&) { return Value(1); }},
    {"VALIDADEFORMA", [](const Row& r) { return Value(r["VALIDADEFORMA"].asInt()); }},
    {"VALORMINIMOFORMA", [](const Row& r) { return Value(r["VALORMINIMOFORMA"].asDouble()); }},
    {"USOFORMA", 20, [](const Row& r) { return rules::trimmed(r["USOFORMA"], 20); }},
    {"CUSTOADICIONALFORMA", [](const Row& r) { return Value(r["CUSTOADICIONALFORMA"].asDouble()); }},
    {"ID_FORMA_FARMACEUTICA", 2, [](const Row& r) { return rules::trimmed(r["ID_FORMA_FARMACEUTICA"], 2); }},
});

// The form type of each source form identifier; the others keep 1.
const char* const kTiposForma[] = {
    "update data.formafarmaceutica set tipoforma = 0 where id_forma_farmaceutica in ('C')",
    "update data.formafarmaceutica set tipoforma = 1 where id_forma_farmaceutica in ('CR')",
    "update data.formafarmaceutica set tipoforma = 2 where id_forma_farmaceutica in ('G', 'H', 'HG', 'HU', 'HC', 'CU', 'HE')",
    "update data.formafarmaceutica set tipoforma = 3 where id_forma_farmaceutica in ('L', 'LU')",
    "update data.formafarmaceutica set tipoforma = 4 where id_forma_farmaceutica in ('UN', 'CX')",
    "update data.formafarmaceutica set tipoforma = 5 where id_forma_farmaceutica in ('R', 'A', 'U')",
    "update data.formafarmaceutica set tipoforma = 6 where id_forma_farmaceutica in ('O', 'V', 'E', 'SA', 'T', 'TB')",
    "update data.formafarmaceutica set tipoforma = 7 where id_forma_farmaceutica in ('HP', 'PU')",
};

}  // namespace

void MigrarFormasFarmaceuticas(Context& ctx) {
    runGuarded(ctx, "Migrar Forma Farmaceutica", "ERRO AO MIGRAR FORMA FARMACEUTICA: ", [&] {
        // Opened before the transaction and the delete, so a source that cannot be read stops the
        // area while the target still has its forms.
        SourceCursor origem = ctx.source.open(kDadosFormaFarmaceutica);
        ctx.ui.IniciarProgresso("Migrar Forma Farmacêutica", std::to_string(origem.count()));

        // The forms are replaced in one transaction: a form the target
        // refuses leaves it with the forms it had.
        ctx.target.startTransaction();
        ctx.target.exec(kCriaCorrelacao);
        ctx.target.exec(kApagaFormas);

        long long inseridas = 0;
        PercorrerBlocos(origem, [&](const ResultSet& bloco) {
            for (const Row r : bloco) {
                ctx.target.send(kForma.insert(), kForma.params(r));
                // Counts the rows sent, and moves the gauge against the count taken from the
                // cursor: 30 of 120 shows 25 percent.
                ++inseridas;
                ctx.registro.gravada();
                ctx.ui.AvancarProgresso(inseridas);
                ctx.ui.processEvents();
            }
        });

        // Runs after the last insert because the updates work on rows already in the table. A form
        // 'G' goes in with type 1 and becomes 2 here; 'CR' is set to the 1 it already had. No
        // identifier stands in two lists, so the order of the updates does not matter, but adding
        // one to a second list would let the later update win.
        for (const char* sql : kTiposForma) ctx.target.exec(sql);
        // Still inside the guarded block: an exception before this point skips the commit, and
        // neither the delete nor the inserts are kept.
        ctx.target.commit();
        ctx.ui.FinalizarProgresso();
    });
}

const char* sqlDadosFormaFarmaceutica() { return kDadosFormaFarmaceutica; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaFormaFarmaceutica() { return kForma.tabela(); }

}  // namespace rd
