#pragma once

#include "migration/engine/Context.h"
#include "migration/people/BuscasPessoa.h"
#include "migration/sales/BuscasVenda.h"
#include "data/ResultSet.h"
#include "data/SourceConnection.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rd::vendas {

// A source statement walked row by row in blocks, side by side with the
// others of the sales: a row stays valid until the walk moves past it.
class Passo {
public:
    // `aoLerBloco` sees each block before its rows are walked.
    explicit Passo(SourceCursor cursor, std::function<void(const ResultSet&)> aoLerBloco = {})
        : cursor_(std::move(cursor)), aoLerBloco_(std::move(aoLerBloco)) {}

    bool fim();
    Row linha() const { return bloco_.row(posicao_); }
    void avancar() { ++posicao_; }

private:
    SourceCursor cursor_;
    std::function<void(const ResultSet&)> aoLerBloco_;
    ResultSet bloco_;
    std::size_t posicao_ = 0;
    bool acabou_ = false;
};

// What the sales keep for the whole migration.
struct Area {
    explicit Area(Context& ctx) : ctx(ctx) {}
    Context& ctx;
    CodigosExistentes clientes = CodigosClientes();
    Medicos medicos;
    Pacientes pacientes{clientes};
    Unidades unidades;
    Produtos produtos;
    Grupos grupos;
    Sinonimos sinonimos;
    Metodos metodos;
    Posologias posologias;
    Formas formas;
    TaxasEntrega taxas;
};

// A raw material of the formula being written, as read.
struct MateriaPrima {
    Value cdprin, codigoSinonimo, unida, qtreal, dinamizacao, tpcmp, pcFormula;
    Value dose, unidadeDose;
};

// The formula row just written, as its items need it.
struct FormulaGravada {
    long long numeroVenda = 0;
    long long numeroFormula = 0;
    std::string tipoFormaFarma;  // trimmed
    Value qtfor;
};

// The sale's formula of source row `f` (its raw materials read beside it) as
// formula number `numero` of sale `numeroVenda`.
FormulaGravada GravarFormulaVenda(Area& area, const Row& f, const std::vector<MateriaPrima>& materias,
                                  long long numeroVenda, long long numero);

// The formula's raw materials as items or packaging rows.
void GravarItensFormula(Area& area, const FormulaGravada& formula, const std::vector<MateriaPrima>& materias);

// The row texts readied before the first sale.
void PrepararFormulaVenda(TargetConnection& target);
void PrepararItensFormula(TargetConnection& target);

}  // namespace rd::vendas
