/*
 * Supplies the selects of the formulas made from T_PRODUTO_CONJUGADO and runs them as official
 * formulas. Headers, ingredients and items meet in the machine by CDFRM, here the code of the
 * combined product. Rows whose unit is UNITARIO are left out of all four selects.
 */
#include "migration/engine/Migrations.h"

#include "migration/formulas/ConsultasOrigem.h"
#include "migration/formulas/FormulasOficinais.h"

namespace rd {
namespace {

// The unit and the form are those of the combination row.
const char* const kDadosFormulaPadraoConjugada =
    "/* qu_DadosFormulaPadraoConjugada */\n"
    "select distinct\n"
    "  cast(fp.TP_UNIDADE as varchar(10)) as UNIVOL,\n"
    "  p.DS_PROCEDIMENTO as OBS,\n"
    "  cast(fp.CD_PRODUTO as integer) as CDFRM,\n"
    "  cast(substring(p.DS_PRODUTO from 1 for 50) as varchar(50)) as DESCRFRM,\n"
    "  cast(100.0 as double precision) as VOLUME,\n"
    "  cast(fp.CD_PRODUTO as integer) as CDSAC,\n"
    "  cast(fp.ID_FORMA_FARMACEUTICA as varchar(2)) as TPFORMAFARMA,\n"
    "  cast('S' as varchar(1)) as DESMEMBRAR,\n"
    "  CAST(p.QT_DIAS as integer) as VALIDADE,\n"
    "  cast(null as double precision) as VALORFORMULAPADRAO,\n"
    "  cast(null as double precision) as CODIGOPRODUTOCAPSULA,\n"
    "  cast(null as double precision) as CODIGOPRODUTOEMBALAGEM,\n"
    "  p.QT_ITEM as QTDEEMBALAGEMFORMULAPADRAO,\n"
    "  cast(null as varchar(100)) as DESCRICAOPOSOLOGIA,\n"
    "  p.QT_RECIPIENTE as DOSEFORMULA,\n"
    "  p.TP_UNIDADE as SIGLAUNIDADEDOSE\n"
    "from T_PRODUTO_CONJUGADO fp, T_PRODUTO p\n"
    "where fp.CD_PRODUTO = p.CD_PRODUTO\n"
    "and fp.TP_UNIDADE <> 'UNITARIO'\n"
    "order by fp.CD_PRODUTO";

// qu_ItemFormulaFCConjugada for every formula at once.
const char* const kItemFormulaFCConjugada =
    "select cast(CD_PRODUTO as integer) as CDFRM, cast(CD_PRODUTO_CONJUGADO as integer) as CDPRIN\n"
    "from T_PRODUTO_CONJUGADO\n"
    "where TP_UNIDADE <> 'UNITARIO'\n"
    "and CD_PRODUTO_CONJUGADO < 10000000000\n"
    "order by CD_PRODUTO";

// Its two filters repeat those of the stream above, so a formula gets the same ingredients
// whichever way they are read. The limit drops codes of eleven digits or more, which an integer
// cast could not hold.
const char* const kItemFormulaFCConjugadaDeUma =
    "/* qu_ItemFormulaFCConjugada */\n"
    "select cast(CD_PRODUTO_CONJUGADO as integer) as CDPRIN\n"
    "from T_PRODUTO_CONJUGADO\n"
    "where CD_PRODUTO=:VMI_PARCDFRM\n"
    "and TP_UNIDADE <> 'UNITARIO'\n"
    "and CD_PRODUTO_CONJUGADO < 10000000000";

// The filters match the ingredient selects, so the items walked are those the headers were judged
// by. CDFRM is still the source product here; the machine turns it into the new formula code.
const char* const kDadosItemFormulaPadraoConjugada =
    "/* qu_DadosItemFormulaPadraoConjugada */\n"
    "select\n"
    "  cast(fp.CD_PRODUTO as integer) as CDFRM,\n"
    "  cast(fp.CD_PRODUTO_CONJUGADO as integer) as CDPRIN,\n"
    "  cast(fp.TP_UNIDADE as varchar(10)) as UNIDA,\n"
    "  cast('C' as varchar(1)) as TPCMP,\n"
    "  fp.PC_PRODUTO as QUANT,\n"
    "  cast(fp.ID_QSP as varchar(1)) as INDQSP,\n"
    "  cast(null as integer) as FASE,\n"
    "  cast(null as double precision) as CODIGOSINONIMO\n"
    "from T_PRODUTO_CONJUGADO fp\n"
    "where fp.CD_PRODUTO_CONJUGADO < 10000000000\n"
    "and fp.TP_UNIDADE <> 'UNITARIO'\n"
    "order by fp.CD_PRODUTO";

}  // namespace

// The header select is distinct over unit and form as well, so a product combined under two units
// gives two headers of one CDFRM. The machine allows for such repeats.
void MigrarFormulasPadraoConjugadas(Context& ctx) {
    MigrarFormulasOficinais(ctx, kDadosFormulaPadraoConjugada, kItemFormulaFCConjugada, kItemFormulaFCConjugadaDeUma,
                            kDadosItemFormulaPadraoConjugada, "Fórmula Padrão Conjugada");
}

// Gives the three selects that walk whole tables, in the order of the struct's fields: headers,
// ingredients, items.
ConsultasFormulas consultasFormulasConjugadas() {
    return {kDadosFormulaPadraoConjugada, kItemFormulaFCConjugada, kDadosItemFormulaPadraoConjugada};
}

}  // namespace rd
