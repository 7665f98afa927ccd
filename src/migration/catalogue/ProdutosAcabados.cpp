/*
 * Runs the finished-products migration as a variant of the shared product import, with a query
 * that gives another layout's columns the names ProdutoOrigem::ler looks up. Renaming or dropping
 * an alias therefore breaks the reading of the row. kBancoAcabados is concatenated into the query
 * during start-up and must stay defined above it, because constants of one source file are built
 * in the order they are written.
 */
#include "migration/engine/Migrations.h"

#include "migration/catalogue/ImportacaoProduto.h"

#include <string>

namespace rd {
namespace {

// The database part of the three-part names of this layout.
const std::string kBancoAcabados = "[ORIGEM]";

// The finished products of another source layout, under the names of the
// product source row. On a Firebird source the bracketed names are refused
// and the migration takes its failure path.
const std::string kDadosProdutoAcabado =
    "/* qu_DadosProdutoAcabado */\n"
    "SELECT\n"
    "  cast([PRO_FAM_ID] as varchar) as GRUPO,\n"
    "  cast([PRO_ID] as integer) as CDPRO,\n"
    "  cast([PRO_DESC] as varchar) as DESCR,\n"
    "  cast([PRO_DESC_A] as varchar) as DESCRDET,\n"
    "  cast([PRO_DESC] as varchar) as DESCRPRD,\n"
    "  cast('0' as varchar) as SETOR,\n"
    "  cast(U1.[GEN_DESC] as varchar) as UNIDA,\n"
    "  cast(U1.[GEN_DESC] as varchar) as UNIDM,\n"
    "  cast([PRO_CONV_1] as numeric ) as FATORUI,\n"
    "  cast([PRO_VL_CUSTO] as numeric) as PRCOM,\n"
    "  cast([PRO_VL_CUSTO_US] as numeric) as PRCOMN,\n"
    "  cast([PRO_VL_CUSTO] + ([PRO_VL_CUSTO] * ([PRO_FATOR_PRECO] / 100)) as numeric) as PRVEN,\n"
    "  cast([PRO_EST_MIN] as numeric) as EST_MIN,\n"
    "  cast([PRO_EST_MAX] as numeric) as EST_MAX,\n"
    "  cast([PRO_DILUICAO] as numeric) as DILUICAO,\n"
    "  cast(0 as integer) as CLASSE,\n"
    "  cast('' as varchar) as CLASSETERAP,\n"
    "  cast('' as varchar) as CDCAS,\n"
    "  cast([PRO_FATOR_PRECO] as numeric) as FATOR_PRECO,\n"
    "  cast([PRO_DOSE_MAX] as numeric) as DOMAX,\n"
    "  cast([PRO_DOSE_MAX_PC] as numeric) as DOMAXD,\n"
    "  cast('B' as varchar) as MOEDA,\n"
    "  cast([PRO_OBS_ROTULO] as varchar) as OBS_ROTULO,\n"
    "  cast([PRO_COMPLEMENTO] as varchar) as COMPLEMENTO,\n"
    "  cast([PRO_MENS_AVISO_REC] as varchar) as MENS_AVISO_REC,\n"
    "  cast('' as varchar) as CDFNR,\n"
    "  cast([PRO_DCB] as varchar) as CDDCB,\n"
    "  cast([PRO_DTA_ULT_ALT] as date) as DTCOM,\n"
    "  cast([PRO_LST_CONTROLADOS] as varchar) as PORTA,\n"
    "  cast([PRO_NCM] as varchar) as CLFISC,\n"
    "  cast([PRO_DENS] as numeric) as DENSIDADE,\n"
    "  cast([PRO_AL_ICMS] as varchar) as ALIQUOTAICMS,\n"
    "  cast([PRO_TRI_CST] as varchar) as CST,\n"
    "  cast([PRO_COD_BARRA] as varchar) as EAN,\n"
    "  [PRO_PRO_ID] as PRO_PRO_ID\n"
    "FROM " + kBancoAcabados + ".[dbo].[PRODUTO]\n"
    "LEFT JOIN " + kBancoAcabados + ".[dbo].[GENER] U1 ON (U1.[GEN_TID] = 12 AND [PRO_UN_ID] = U1.[GEN_ID])\n"
    "WHERE [PRO_FLG_SINONIMO] = 'N'\n"
    "AND [PRO_FLG_ACABADO] = 'S'\n"
    "AND [PRO_FLG_ATIVO] = 'S'\n"
    "ORDER BY [PRO_FAM_ID], [PRO_ID]";

}  // namespace

// Both switches are the reverse of those in VarianteProdutos. The query delivers only active
// finished products that are not synonyms, so the others never reach the import. Its left join
// keeps a product whose unit has no GENER row; UNIDA and UNIDM are then NULL, which
// ProdutoOrigem::unidades treats as blank.
VarianteImportacaoProduto VarianteProdutosAcabados() {
    VarianteImportacaoProduto v;
    v.sqlOrigem = kDadosProdutoAcabado;
    v.tituloProgresso = "Importar Produto Acabado";
    v.grupoAcabado = true;
    v.precoArredondado = false;
    v.nomeLog = "Migrar Produtos Acabados";
    v.prefixoLog = "Produtos Acabados Encontrados: ";
    v.nomeLogErro = "Migrar Produto Acabado";
    v.mensagemErro = "Erro ao importar produto acabado!\r";
    return v;
}

// The variant is a temporary that lives until ImportarProdutos returns, so the reference passed is
// good for the whole call but not beyond it.
void MigrarProdutosAcabados(Context& ctx) { ImportarProdutos(ctx, VarianteProdutosAcabados()); }

// Gives other files the query, which the unnamed namespace hides. Requisitos.cpp declares this
// function by hand, so a change of signature has to be made there too.
const std::string& sqlDadosProdutoAcabado() { return kDadosProdutoAcabado; }

}  // namespace rd
