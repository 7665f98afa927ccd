/*
 * Supplies the selects of the formulas found in T_PRODUTO_FORMULA and runs them as official
 * formulas. The product row in T_PRODUTO gives the header its text, unit and amounts, and
 * T_PRODUTO_FORMULA gives the ingredients and items. CDFRM, the product code, links the three
 * walks.
 */
#include "migration/engine/Migrations.h"

#include "migration/formulas/ConsultasOrigem.h"
#include "migration/formulas/FormulasOficinais.h"

namespace rd {
namespace {

// The join yields a row for each ingredient of a product, and distinct folds equal ones into a
// single header. The order by CD_PRODUTO must agree with the ingredient stream, which is read in
// step with it.
const char* const kDadosFormulaPadraoOficinais =
    "/* qu_DadosFormulaPadraoOficinais */\n"
    "select distinct\n"
    "  cast(p.TP_UNIDADE as varchar(10)) as UNIVOL,\n"
    "  p.DS_PROCEDIMENTO as OBS,\n"
    "  cast(fp.CD_PRODUTO as integer) as CDFRM,\n"
    "  cast(substring(p.DS_PRODUTO from 1 for 50) as varchar(50)) as DESCRFRM,\n"
    "  cast(100.0 as double precision) as VOLUME,\n"
    "  cast(fp.CD_PRODUTO as integer) as CDSAC,\n"
    "  cast(ID_FORMA_FARMACEUTICA as varchar(2)) as TPFORMAFARMA,\n"
    "  cast('N' as varchar(1)) as DESMEMBRAR,\n"
    "  CAST(p.QT_DIAS as integer) as VALIDADE,\n"
    "  cast(null as double precision) as VALORFORMULAPADRAO,\n"
    "  cast(null as double precision) as CODIGOPRODUTOCAPSULA,\n"
    "  cast(null as double precision) as CODIGOPRODUTOEMBALAGEM,\n"
    "  p.QT_ITEM as QTDEEMBALAGEMFORMULAPADRAO,\n"
    "  cast(null as varchar(100)) as DESCRICAOPOSOLOGIA,\n"
    "  p.QT_RECIPIENTE as DOSEFORMULA,\n"
    "  p.TP_UNIDADE as SIGLAUNIDADEDOSE\n"
    "from T_PRODUTO_FORMULA fp, T_PRODUTO p\n"
    "where fp.CD_PRODUTO = p.CD_PRODUTO\n"
    "order by fp.CD_PRODUTO";

// qu_ItemFormulaFCOficinais for every formula at once.
const char* const kItemFormulaFCOficinais =
    "select cast(CD_PRODUTO as integer) as CDFRM, cast(CD_MATERIA_PRIMA as integer) as CDPRIN\n"
    "from T_PRODUTO_FORMULA\n"
    "where CD_MATERIA_PRIMA < 10000000000\n"
    "order by CD_PRODUTO";

// Must keep the same limit on CD_MATERIA_PRIMA as the stream, or a formula could be judged by
// other ingredients after a fallback.
const char* const kItemFormulaFCOficinaisDeUma =
    "/* qu_ItemFormulaFCOficinais */\n"
    "select cast(CD_MATERIA_PRIMA as integer) as CDPRIN\n"
    "from T_PRODUTO_FORMULA\n"
    "where CD_PRODUTO=:VMI_PARCDFRM\n"
    "and CD_MATERIA_PRIMA < 10000000000";

// CDFRM is the source product code, not the target formula; the machine translates it with the
// codes it gave out for the headers.
const char* const kDadosItemFormulaPadraoOficinais =
    "/* qu_DadosItemFormulaPadraoOficinais */\n"
    "select\n"
    "  cast(fp.CD_PRODUTO as integer) as CDFRM,\n"
    "  cast(fp.CD_MATERIA_PRIMA as integer) as CDPRIN,\n"
    "  cast(fp.TP_UNIDADE as varchar(10)) as UNIDA,\n"
    "  cast('C' as varchar(1)) as TPCMP,\n"
    "  fp.PC_MATERIA_PRIMA as QUANT,\n"
    "  cast(fp.ID_QSP as varchar(1)) as INDQSP,\n"
    "  cast(null as integer) as FASE,\n"
    "  fp.CD_SINONIMO as CODIGOSINONIMO\n"
    "from T_PRODUTO_FORMULA fp\n"
    "where fp.CD_MATERIA_PRIMA < 10000000000\n"
    "order by fp.CD_PRODUTO";

}  // namespace

// The area label sets these formulas apart from the combined ones, which share the log name and
// title.
void MigrarFormulasPadraoOficinais(Context& ctx) {
    MigrarFormulasOficinais(ctx, kDadosFormulaPadraoOficinais, kItemFormulaFCOficinais, kItemFormulaFCOficinaisDeUma,
                            kDadosItemFormulaPadraoOficinais, "Fórmula Padrão Oficinal");
}

// Fields are filled by position, so the order must stay headers, ingredients, items.
ConsultasFormulas consultasFormulasOficinais() {
    return {kDadosFormulaPadraoOficinais, kItemFormulaFCOficinais, kDadosItemFormulaPadraoOficinais};
}

}  // namespace rd
