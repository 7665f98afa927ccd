/*
 * Runs the semi-finished lot migration and holds the LOTE column rules that the other lot kinds
 * reuse. MigrarLotesSemiAcabado only fills an Especie and hands it to MigrarEspecie, together with
 * the query, supplier and quantity functions to work with. regrasSemTestes builds the column list,
 * and kLoteSemTestes is that list with its three variable rules left empty, used here and for the
 * packaging lots.
 */
#include "migration/engine/Migrations.h"

#include "migration/lots/Lotes.h"

namespace rd {
namespace lotes {

// The homeopathic lots pass real rules for these three columns. Their map is a global built before
// main in another file, so this function must not depend on globals defined here.
std::vector<ColumnRule<Lote>> regrasSemTestes(Regra dinamizacao, Regra metodo, Regra emUso) {
    return {
        {"LOTEINTERNO", [](const Lote& l) { return l.interno; }},
        {"CODIGOGRUPO", [](const Lote& l) { return Value(l.produto.grupo); }},
        {"CODIGOPRODUTO", [](const Lote& l) { return Value(l.produto.codigo); }},
        {"LOTEFORNECEDOR", 20, [](const Lote& l) { return textoLido(l.src["nrlot"]); }},
        {"CODIGOFORNECEDOR", [](const Lote& l) { return l.fornecedor; }},
        {"DATAENTRADALOTE", [](const Lote& l) { return dataOuZero(l.src["dtent"]); }},
        {"DATAFABRICACAOLOTE", [](const Lote& l) { return dataOuZero(l.src["dtfab"]); }},
        {"DATAVALIDADELOTE", [](const Lote& l) { return dataOuZero(l.src["dtval"]); }},
        {"PROCEDENCIALOTE", 30, [](const Lote& l) { return textoLido(l.src["orlot"]); }},
        {"FATORCORRECAOLOTE", [](const Lote& l) { return numeroLido(l.src["dilui"]); }},
        {"DENSIDADELOTE", [](const Lote& l) { return numeroLido(l.src["densi"]); }},
        {"QUANTIDADELOTE", [](const Lote& l) { return Value(l.quantidade); }},
        {"QUANTIDADECOMPROMETIDALOTE", [](const Lote&) { return Value(0); }},
        {"CODIGOFILIAL", [](const Lote& l) { return l.filial; }},
        {"DINAMIZACAOLOTE", std::move(dinamizacao)},
        {"METODOLOTE", 10, std::move(metodo)},
        {"LOTEEMUSO", std::move(emUso)},
        {"FATORUFC"},
        {"FATORUI"},
        {"FATORUTR"},
    };
}

const ColumnMap<Lote> kLoteSemTestes("LOTE", regrasSemTestes({}, {}, {}));

// The homeopathic select supplies estat as a typed null, so this also has to read rows without a
// stock figure.
double estoqueLido(const Row& r) { return r["estat"].asDouble(); }

}  // namespace lotes

void MigrarLotesSemiAcabado(Context& ctx) {
    using namespace lotes;
    // Apart from number, suffix and title, this kind differs from the packaging lots only in
    // tipoGrupo and in skipping controlled products.
    const Especie semiAcabados{
        .funcionalidade = 9,
        .sufixo = "S",
        .titulo = "Importar Lote Semi Acabado",
        .nomeErro = "Migrar Lote",
        .exigeFilialOrigem = true,
        .origem = kDadosLote,
        .parametros = parametrosDadosLote,
        .tipoGrupo = 1,
        .controlados = Controlados::SemprePulados,
        .criaFilial = false,
        .fornecedor = fornecedorValidado,
        .quantidade = estoqueLido,
        .colunas = kLoteSemTestes,
    };
    MigrarEspecie(ctx, semiAcabados);
}

}  // namespace rd

namespace rd {

// The columns this area writes, as the pre-flight check holds the target to them.
requisitos::Tabela tabelaLoteSemTestes() { return lotes::kLoteSemTestes.tabela(); }

}  // namespace rd
