/*
 * Replaces the target's pharmaceutical forms with the active ones of the source. The source rows
 * are read first; then one target transaction makes sure the identifier column exists, empties the
 * table, inserts the rows with form type 1 and corrects the type by source identifier. The order
 * matters, because the inserts name that column and the type updates find their rows through it.
 */
#include "Migrations.h"

#include "Guarded.h"
#include "../data/SourceConnection.h"
#include "../data/TargetConnection.h"
#include "../data/Text.h"
#include "../data/UserInterface.h"

#include <string>

namespace rd {
namespace {

// The aliases are the names the insert loop reads by, so an alias renamed here must be renamed
// there too. Only rows with ID_ATIVO 'S' are selected, in the order of NR_ORDEM, which also
// becomes the form's code.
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

// Leaves an existing column alone, so the migration can be run again on the same target.
const char* const kCriaCorrelacao =
    "select data.create_attribute_if_not_exists('data', 'formafarmaceutica', 'id_forma_farmaceutica', "
    "'varchar(2)');";
// There is no condition, so forms entered by hand in the target go as well.
const char* const kApagaFormas = "DELETE FROM FORMAFARMACEUTICA;";
const char* const kInsereForma =
    "INSERT INTO FORMAFARMACEUTICA (CODIGOFORMA, DESCRICAOFORMA, TIPOFORMA, VALIDADEFORMA, VALORMINIMOFORMA, "
    "USOFORMA, CUSTOADICIONALFORMA, ID_FORMA_FARMACEUTICA)\n"
    "VALUES (:par_codigoforma, :par_descricaoforma, :par_tipoforma, :par_validadeforma, :par_valorminimoforma, "
    ":par_usoforma, :par_custoadicionalforma, :par_id_forma_farmaceutica);";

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
        // The source is read in full before the transaction starts, so a failing source query
        // leaves the target untouched.
        const ResultSet origem = ctx.source.query(kDadosFormaFarmaceutica);
        ctx.ui.IniciarProgresso("Migrar Forma Farmacêutica", std::to_string(origem.rowCount()));

        // The forms are replaced in one transaction: a form the target
        // refuses leaves it with the forms it had.
        ctx.target.startTransaction();
        ctx.target.exec(kCriaCorrelacao);
        ctx.target.exec(kApagaFormas);

        long long inseridas = 0;
        // The identifier is trimmed before it is cut to 2, since the type updates compare it
        // exactly: ' HG' is stored as 'HG' and later gets type 2, while an untrimmed cut would
        // store ' H' and match nothing.
        for (const Row& r : origem) {
            ctx.target.execute(kInsereForma,
                               {{"par_codigoforma", r["CODIGOFORMA"].asInt()},
                                {"par_descricaoforma", text::left(text::trim(r["DESCRICAOFORMA"].asText()), 50)},
                                {"par_tipoforma", 1},
                                {"par_validadeforma", r["VALIDADEFORMA"].asInt()},
                                {"par_valorminimoforma", r["VALORMINIMOFORMA"].asDouble()},
                                {"par_usoforma", text::left(text::trim(r["USOFORMA"].asText()), 20)},
                                {"par_custoadicionalforma", r["CUSTOADICIONALFORMA"].asDouble()},
                                {"par_id_forma_farmaceutica",
                                 text::left(text::trim(r["ID_FORMA_FARMACEUTICA"].asText()), 2)}});
            ++inseridas;
            ctx.ui.AvancarProgresso(inseridas);
            ctx.ui.processEvents();
        }

        // These run after the inserts and before the commit, so no other session sees the forms
        // with their provisional type 1.
        for (const char* sql : kTiposForma) ctx.target.exec(sql);
        ctx.target.commit();
        ctx.ui.FinalizarProgresso();
    });
}

}  // namespace rd
