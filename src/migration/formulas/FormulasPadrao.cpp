/*
 * Supplies the source selects of the standard formulas and starts their migration. The headers
 * come from T_FORMULA, the ingredients and items from T_FORMULA_MATERIA_PRIMA, and the shared
 * machine ties them together by CDFRM. The same texts are handed out for reading the rows without
 * migrating them.
 */
#include "migration/engine/Migrations.h"

#include "migration/formulas/ConsultasOrigem.h"
#include "migration/formulas/MaquinaFormulas.h"

namespace rd {
namespace {

// The order by NR_FORMULA is a requirement: the ingredient cursor advances beside these headers
// and cannot go back. A QT_RECIPIENTE of 0 becomes a volume of 100, while 30 stays 30.
const char* const kDadosFormulaPadrao =
    "/* qu_DadosFormulaPadrao */\n"
    "select\n"
    "  cast(fp.TP_UNIDADE as varchar(10)) as UNIVOL,\n"
    "  fp.DS_OBSERVACAO as OBS,\n"
    "  cast(fp.NR_FORMULA as integer) as CDFRM,\n"
    "  cast(substring(fp.DS_FORMULA from 1 for 50) as varchar(50)) as DESCRFRM,\n"
    "  cast(case when (fp.QT_RECIPIENTE = 0) then 100 else fp.QT_RECIPIENTE end as numeric) as VOLUME,\n"
    "  cast(fp.CD_PRODUTO as integer) as CDSAC,\n"
    "  cast(ID_FORMA_FARMACEUTICA as varchar(2)) as TPFORMAFARMA,\n"
    "  cast('N' as varchar(1)) as DESMEMBRAR,\n"
    "  CAST(null as integer) as VALIDADE,\n"
    "  fp.VL_FORMULA as VALORFORMULAPADRAO,\n"
    "  fp.CD_PRO_RECIPIENTE as CODIGOPRODUTOCAPSULA,\n"
    "  fp.CD_PRO_EMBALAGEM as CODIGOPRODUTOEMBALAGEM,\n"
    "  fp.QT_ITEM as QTDEEMBALAGEMFORMULAPADRAO,\n"
    "  substring(fp.DS_POSOLOGIA from 1 for 100) as DESCRICAOPOSOLOGIA,\n"
    "  fp.QT_PRODUTO as DOSEFORMULA,\n"
    "  fp.TP_UNIDADE as SIGLAUNIDADEDOSE\n"
    "from T_FORMULA fp\n"
    "order by fp.NR_FORMULA";

// qu_ItemFormulaFC for every formula at once.
const char* const kItemFormulaFC =
    "select cast(NR_FORMULA as integer) as CDFRM, cast(CD_MATERIA_PRIMA as integer) as CDPRIN\n"
    "from T_FORMULA_MATERIA_PRIMA\n"
    "order by NR_FORMULA";

// Used when the ordered ingredient stream cannot be opened or breaks. The parameter name must
// match the one the machine binds.
const char* const kItemFormulaFCDeUma =
    "/* qu_ItemFormulaFC */\n"
    "select cast(CD_MATERIA_PRIMA as integer) as CDPRIN\n"
    "from T_FORMULA_MATERIA_PRIMA\n"
    "where NR_FORMULA=:VMI_PARCDFRM";

// QUANT is the amount unless that is zero or negative, when the percentage takes its place: amount
// 0 with percentage 2.5 gives 2.5.
const char* const kDadosItemFormulaPadrao =
    "/* qu_DadosItemFormulaPadrao */\n"
    "select\n"
    "  cast(ifp.NR_FORMULA as integer) as CDFRM,\n"
    "  cast(ifp.CD_MATERIA_PRIMA as integer) as CDPRIN,\n"
    "  cast(ifp.TP_UNIDADE as varchar(10)) as UNIDA,\n"
    "  cast('C' as varchar(1)) as TPCMP,\n"
    "  case when (ifp.QT_MATERIA_PRIMA <= 0) then ifp.PC_MATERIA_PRIMA else ifp.QT_MATERIA_PRIMA end as QUANT,\n"
    "  cast(ifp.ID_QSP as varchar(1)) as INDQSP,\n"
    "  cast(null as integer) as FASE,\n"
    "  ifp.CD_SINONIMO as CODIGOSINONIMO\n"
    "from T_FORMULA_MATERIA_PRIMA ifp\n"
    "order by ifp.NR_FORMULA";

}  // namespace

void MigrarFormulasPadrao(Context& ctx) {
    // With oficinal false a formula keeps its source number in the target, so its items find it by
    // the same number.
    static const VarianteFormulas variante{
        .dadosFormula = kDadosFormulaPadrao,
        .ingredientesFormulas = kItemFormulaFC,
        .ingredientesDeUma = kItemFormulaFCDeUma,
        .dadosItens = kDadosItemFormulaPadrao,
        .tituloProgresso = "Importar Formula Padrao",
        .nomeLog = "Migrar Formula Padrao",
        .textoErro = "Erro ao importar formula padrao!\r",
        .oficinal = false,
        .sequencia = "proxima_formulapadrao",
        .tabelaMaior = "formulapadrao",
        .colunaMaior = "codigoformulapadrao",
        .area = "Fórmula Padrão",
    };
    MigrarFormulas(ctx, variante);
}

// The select for a single formula is left out, as it only stands in for the ingredient stream.
ConsultasFormulas consultasFormulasPadrao() {
    return {kDadosFormulaPadrao, kItemFormulaFC, kDadosItemFormulaPadrao};
}

}  // namespace rd
