#include "migration/engine/Migrations.h"

#include "migration/lots/Lotes.h"

namespace rd {

// The semi-finished lots of the packaging groups, with the page's "E" controls.
void MigrarLotesEmbalagem(Context& ctx) {
    using namespace lotes;
    const Especie embalagens{
        .funcionalidade = 10,
        .sufixo = "E",
        .titulo = "Importar Lote Embalagem",
        .nomeErro = "Migrar Lote",
        .exigeFilialOrigem = true,
        .origem = kDadosLote,
        .parametros = parametrosDadosLote,
        .tipoGrupo = 4,
        .controlados = Controlados::Importados,
        .criaFilial = false,
        .fornecedor = fornecedorValidado,
        .quantidade = estoqueLido,
        .colunas = kLoteSemTestes,
    };
    MigrarEspecie(ctx, embalagens);
}

}  // namespace rd
