#pragma once

namespace rd::lote_estado {

// The target selects the lot-state corrections read their rows with; for
// whoever needs to read the same rows (the benchmark).

// DefinirLoteEmOrdem: the orders, then their items. The pass reads them a
// block of orders at a time, in the orders' key order: the block's range
// and order follow at run time.
inline constexpr const char* kSqlOrdens =
    "select op.anoordemproducao, op.numeroordemproducao, op.codigofilial, op.validadeordemproducao"
    " from  ordemproducao op  ";
inline constexpr const char* kSqlContaOrdens = "select count(*) from ordemproducao";
inline constexpr const char* kSqlItensOrdens = "select io.* from itemordemproducao io";

// The lot choice of an order item: the lots, the products' stock units, the
// units and their conversions, each read once for the pass (the lots a block
// at a time, in their number's order: the block follows at run time).
inline constexpr const char* kSqlLotesEscolha =
    "select loteinterno, codigogrupo, codigoproduto, codigofilial, quantidadelote,"
    " quantidadecomprometidalote, fatorcorrecaolote, dataentradalote, datavalidadelote,"
    " metodolote, dinamizacaolote, loteemuso from lote";
inline constexpr const char* kSqlUnidadeEstoqueProdutos =
    "select codigogrupo, codigoproduto, siglaunidadeestoque from produto";
inline constexpr const char* kSqlTiposUnidade = "select siglaunidade, tipounidade from unidade";
inline constexpr const char* kSqlConversoesUnidade =
    "select siglaunidade, siglaunidadeconversao, fatorconversao from unidadeconversao";

// DefinirLoteEmUso: the products and branches of the lots, and the lots.
inline constexpr const char* kSqlProdutosFiliaisLote = "select distinct codigogrupo, codigoproduto, codigofilial from lote";
// Every lot once: its key for the reset, and whether it has free quantity
// (and its dates) for the choice.
inline constexpr const char* kSqlLotesEmUso =
    "select loteinterno, codigogrupo, codigoproduto, codigofilial, dataentradalote, datavalidadelote,"
    " case when quantidadelote - quantidadecomprometidalote > 0 then 1 else 0 end as livre"
    " from lote order by loteinterno";

}  // namespace rd::lote_estado
