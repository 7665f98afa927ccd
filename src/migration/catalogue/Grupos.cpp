/*
 * Copies product groups from the source tables T_GRUPO and cadgrpro into the target's group table.
 * Each of the two migrations runs inside runGuarded and its own target transaction: it makes sure
 * the SETORFC column exists, opens the source query, walks the rows block by block and sends
 * inserts built by a ColumnMap. Ordinary groups are matched by SETORFC and draw their code from
 * PROXIMO_GRUPO, so that sequence is restarted before their inserts. Finished-product groups are
 * matched by CODIGOGRUPO and bring their own code, so the sequence is restarted after them.
 */
#include "migration/engine/LeituraOrigem.h"
#include "migration/catalogue/ConsultasOrigem.h"
#include "migration/engine/ColumnMap.h"
#include "migration/engine/Guarded.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Reconhecimento.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Steps.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "data/UserInterface.h"

#include <set>
#include <string>

namespace rd {
namespace {

// SETORFC is the source code taken through integer to text, so a code held as '007' arrives as
// '7'. That text is what later runs compare, so changing the cast would make stored groups look
// new.
const char* const kDadosGrupo =
    "/* qu_DadosGrupo */\n"
    "select\n"
    "  cast(CD_GRUPO as integer) as CODIGOGRUPO,\n"
    "  cast(DS_GRUPO as varchar(50)) as DESCRICAOGRUPO,\n"
    "  0 as TIPOGRUPO,\n"
    "  0 as COMISSAOGRUPO,\n"
    "  0 as PERCENTUALDESCONTOGRUPO,\n"
    "  cast(cast(CD_GRUPO as integer) as varchar(4)) as SETORFC\n"
    "from T_GRUPO\n"
    "order by CD_GRUPO";

// The source code is shifted by 10, so group 1 becomes 11 and group 47 becomes 57. DISTINCT works
// on code and name together: one code with two names still gives two rows. SETORFC is 'A' on every
// row, so it cannot tell these groups apart; CODIGOGRUPO does.
const char* const kDadosGrupoAcabado =
    "/* qu_DadosGrupoAcabado */\n"
    "select\n"
    "  cast(tmp.tip_grupo as varchar(1)) as SETORFC,\n"
    "  tmp.cod_grupo as CODIGOGRUPO,\n"
    "  cast(tmp.nom_grupo as varchar(50)) as DESCRICAOGRUPO,\n"
    "  2 as TIPOGRUPO,\n"
    "  0 as PERCENTUALDESCONTOGRUPO,\n"
    "  0 as COMISSAOGRUPO\n"
    "from (\n"
    "  select distinct cast('A' as varchar(1)) as tip_grupo, (gr.cod_grupo + 10) as cod_grupo, gr.nom_grupo\n"
    "  from cadgrpro gr\n"
    "  where gr.cod_grupo in (1,2,3,6,8,14,18,19,20,21,22,23,25,28,29,31,33,34,35,36,38,40,41,42,44,45,47)\n"
    ") tmp\n"
    "order by tmp.cod_grupo";

// Gives a row when the column is there; an empty result means it has to be added.
const char* const kColumnCheck =
    "SELECT * FROM DadosBanco\n"
    "WHERE\n"
    "  NomeTabela    =  'grupo'\n"
    "  AND NomeColuna =  'setorfc'";

// The two group inserts differ only in where the code comes from; the
// other values are taken as read from the source row.
ColumnMap<Row> grupo(ColumnRule<Row> codigo) {
    return ColumnMap<Row>("data.grupo", {
        std::move(codigo),
        {"descricaogrupo", 50, [](const Row& r) { return r["DESCRICAOGRUPO"]; }},
        {"tipogrupo", [](const Row& r) { return r["TIPOGRUPO"]; }},
        {"comissaogrupo", [](const Row& r) { return r["COMISSAOGRUPO"]; }},
        {"percentualdescontogrupo", [](const Row& r) { return r["PERCENTUALDESCONTOGRUPO"]; }},
        {"setorfc", 4, [](const Row& r) { return r["SETORFC"]; }},
    });
}
// The code is an SQL expression the server evaluates inside the insert, so no value for it is read
// from the row.
const ColumnMap<Row> kGrupo = grupo({"codigogrupo", ServerValue{"(SELECT NEXTVAL('data.PROXIMO_GRUPO'))"}});
// Here the code is the one the query computed, already shifted by 10, and the sequence is not
// touched.
const ColumnMap<Row> kGrupoAcabado = grupo({"codigogrupo", [](const Row& r) { return r["CODIGOGRUPO"]; }});

struct FixedGroup {
    const char* descricao;
    int tipo;
};
const FixedGroup kFixedGroups[] = {{"CAPSULAS", 4}, {"ACABADO", 2}, {"SEMI-ACABADO", 1}, {"BASE EXCIPIENTE", 0}};

// The source group codes the target groups already carry; only this run
// writes groups while the area runs, so the set is read once and kept true.
std::set<std::string> setoresExistentes(Context& ctx) {
    // NULL codes are filtered out in the query, so the fixed groups, inserted without a SETORFC,
    // do not appear here unless that column has been given a value.
    std::set<std::string> setores;
    for (const Row r : ctx.target.query("SELECT setorfc FROM grupo WHERE setorfc IS NOT NULL"))
        setores.insert(r.at(0).asText());
    return setores;
}

// Must run before anything that names SETORFC, both the inserts and the query in
// setoresExistentes. When the column exists it changes nothing, so each migration can call it.
void ensureSetorfc(Context& ctx) {
    if (ctx.target.query(kColumnCheck).empty()) ctx.target.exec("ALTER TABLE GRUPO ADD SETORFC VARCHAR(5)");
}

// A fixed group goes in only once: a second run must not duplicate master data.
void insertFixedGroups(Context& ctx) {
    for (const FixedGroup& g : kFixedGroups) {
        // Description and type must both match for a group to count as present: an ACABADO of type
        // 1 does not keep the ACABADO of type 2 from being inserted. The same parameters serve the
        // check and the insert.
        Params p{{"DESCRICAO", g.descricao}, {"TIPO", g.tipo}};
        if (!ctx.target.query("SELECT 1 FROM GRUPO WHERE DESCRICAOGRUPO = :DESCRICAO AND TIPOGRUPO = :TIPO", p).empty())
            continue;
        ctx.target.send(
            "INSERT INTO GRUPO(DESCRICAOGRUPO, COMISSAOGRUPO, PERCENTUALDESCONTOGRUPO, TIPOGRUPO, CODIGOGRUPO) \n"
            "VALUES(:DESCRICAO,0, 0, :TIPO, (SELECT NEXTVAL('PROXIMO_GRUPO')))",
            p);
    }
}

}  // namespace

void MigrarGrupos(Context& ctx) {
    runGuarded(ctx, "Migrar Grupo", "ERRO AO IMPORTAR GRUPOS !\r", [&] {
        ctx.target.startTransaction();
        ensureSetorfc(ctx);
        SourceCursor source = ctx.source.open(kDadosGrupo);
        const long long encontrados = source.count();
        ctx.ui.IniciarProgresso("Migrar Grupos", std::to_string(encontrados));
        long long walked = 0;
        if (encontrados > 0) {
            // Done before the first insert because each one takes its code from this sequence.
            // With 40 as the highest stored code, the restart value is 41.
            ReiniciarSequencia(ctx, "PROXIMO_GRUPO", BuscarMaiorCodigo(ctx, "GRUPO", "CODIGOGRUPO") + 1);
            std::set<std::string> setores = setoresExistentes(ctx);
            PercorrerBlocos(source, [&](const ResultSet& bloco) {
                for (const Row row : bloco) {
                    // A NULL code never equals a stored one.
                    if (row["SETORFC"].isNull() || !setores.count(row["SETORFC"].asText())) {
                        // With source codes 5, 5 and NULL on an empty table, the first 5 is
                        // written, the second is skipped because the set now holds it, and the
                        // NULL row is written without entering the set.
                        ctx.target.send(kGrupo.insert(), kGrupo.params(row));
                        if (!row["SETORFC"].isNull()) setores.insert(row["SETORFC"].asText());
                        ConfirmarAberta(ctx);
                        ctx.registro.gravada();
                    } else {
                        ctx.registro.ignorada("grupo já existe no Solenne");
                    }
                    ++walked;
                    ctx.ui.AvancarProgresso(walked);
                }
            });
        }
        // Stands outside the test for source rows, so the fixed groups are added even when the
        // source has none, and in the same transaction as the rest.
        insertFixedGroups(ctx);
        ctx.target.commit();
        ctx.ui.FinalizarProgresso();
        ctx.log.GravarLog("Migrar Grupos", "Grupos Encontrados: " + std::to_string(encontrados) +
                                               " | Gravados: " + std::to_string(walked));
        MigrationControl(ctx.target, ctx.ui).MarcarImportado(2);
    });
}

void MigrarGruposAcabados(Context& ctx) {
    runGuarded(ctx, "Migrar Grupo Acabados", "ERRO AO IMPORTAR GRUPOS ACABADOS !\r", [&] {
        ctx.target.startTransaction();
        ensureSetorfc(ctx);
        SourceCursor source = ctx.source.open(kDadosGrupoAcabado);
        const long long encontrados = source.count();
        ctx.ui.IniciarProgresso("Migrar Grupos Acabados", std::to_string(encontrados));
        long long written = 0;
        // Rows are recognised by the group code as text, so the cast here must give the same text
        // as row["CODIGOGRUPO"].asText() below.
        Reconhecimento ja(ctx, "Grupo Acabado", "GRUPO", "CODIGOGRUPO::text");
        // The statement is extended once, before the walk; the parameters are extended per row
        // with the matching key, and the two have to stay in step.
        const std::string insere = ja.comRegistro(kGrupoAcabado.insert());
        PercorrerBlocos(source, [&](const ResultSet& bloco) {
            for (const Row row : bloco) {
                if (ja.reconhecida(row["CODIGOGRUPO"].asText())) continue;
                ctx.target.send(insere, ja.comRegistro(kGrupoAcabado.params(row), row["CODIGOGRUPO"].asText()));
                ConfirmarAberta(ctx);
                ctx.registro.gravada();
                ++written;
                ctx.ui.AvancarProgresso(written);
            }
        });
        ctx.target.commit();
        ctx.ui.FinalizarProgresso();
        // The inserts above carried explicit codes and did not advance the sequence. Without this
        // restart a later NEXTVAL could give out a code that is already in use.
        ReiniciarSequencia(ctx, "PROXIMO_GRUPO", ProximoCodigo(BuscarMaiorCodigo(ctx, "GRUPO", "CODIGOGRUPO"), written));
        ctx.log.GravarLog("Migrar Grupos Acabados", "Grupos Acabados Encontrados: " + std::to_string(encontrados) +
                                                        " | Gravados: " + std::to_string(written));
        MigrationControl(ctx.target, ctx.ui).MarcarImportado(2);
    });
}

const char* sqlDadosGrupo() { return kDadosGrupo; }
const char* sqlDadosGrupoAcabado() { return kDadosGrupoAcabado; }

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaGrupo() { return kGrupo.tabela(); }
requisitos::Tabela tabelaGrupoAcabado() { return kGrupoAcabado.tabela(); }

}  // namespace rd
