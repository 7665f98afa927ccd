#pragma once

#include "migration/engine/ColumnMap.h"
#include "migration/engine/Context.h"
#include "migration/lots/FiliaisFornecedores.h"
#include "data/Params.h"
#include "data/ResultSet.h"

#include <functional>
#include <string>
#include <vector>

namespace rd::lotes {

// The target product of a lot (qu_BuscaProduto).
struct Produto {
    long long grupo = 0;
    long long codigo = 0;
    long long classeTerapeutica = 0;
};

// One lot as written: the source row and what the target gave for it.
struct Lote {
    Row src;
    const Produto& produto;
    Value fornecedor;
    Value filial;      // the target branch, NULL when none is written
    double quantidade;  // already 0 when "Importa Quantidade" is unchecked
    Value interno{};    // LOTEINTERNO, drawn from proximo_lote for the block
};

// The parameters of one lot page.
struct Pagina {
    long long filialSolenne = 0;  // 0 when the text is not an integer
    long long filialOrigem = 0;
    std::string fornecedorInterno;  // converted only when a row needs it
    bool quantidade = false;
    bool controlados = false;
};

enum class Controlados { ConformeOpcao, SemprePulados, Importados };

// What tells one kind of lot from the others.
struct Especie {
    int funcionalidade;
    const char* sufixo;  // of the page's controls: "", "H", "S" or "E"
    const char* titulo;  // of the progress window
    const char* nomeErro;  // log name of the failure path
    bool exigeFilialOrigem;
    const char* origem;
    Params (*parametros)(long long filialOrigem);
    int tipoGrupo;  // -1 for any group
    Controlados controlados;
    bool criaFilial;
    // The supplier the row names, before the page's default stands in for
    // NULL or 0.
    Value (*fornecedor)(Context& ctx, CodigosExistentes& fornecedores, const Row& r);
    // The quantity written when "Importa Quantidade" is checked.
    double (*quantidade)(const Row& r);
    const ColumnMap<Lote>& colunas;
    // What tells a source lot from the others of the area, for recognising
    // it in a run again; nullptr: branch, product and lot number.
    std::string (*chave)(const Row& r) = nullptr;
};

void MigrarEspecie(Context& ctx, const Especie& e);

// qu_DadosLote, read by the lots, the semi-finished and the packaging lots.
extern const char* const kDadosLote;
Params parametrosDadosLote(long long filialOrigem);
// qu_DadosLoteHomeopatia, of another source layout, with its parameters.
const char* sqlDadosLoteHomeopatia();
Params parametrosDadosLoteHomeopatia(long long filialOrigem);
// The supplier as the lots of qu_DadosLote resolve it.
Value fornecedorValidado(Context& ctx, CodigosExistentes& fornecedores, const Row& r);
// The lot columns written without null tests: a NULL text is written empty,
// a NULL number as 0. The homeopathy lots give their potency, method and
// status; an empty rule writes NULL.
using Regra = std::function<Value(const Lote&)>;
std::vector<ColumnRule<Lote>> regrasSemTestes(Regra dinamizacao, Regra metodo, Regra emUso);
// Semi-finished and packaging lots: no homeopathy columns.
extern const ColumnMap<Lote> kLoteSemTestes;
// The source quantity unchanged.
double estoqueLido(const Row& r);

// Value rules of the lot columns.
Value dataOuZero(const Value& v);  // a NULL date is the date-time value zero
Value textoLido(const Value& v);   // NULL reads as the empty text
Value numeroLido(const Value& v);  // NULL reads as 0

}  // namespace rd::lotes
