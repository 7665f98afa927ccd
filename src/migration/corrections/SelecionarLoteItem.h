#pragma once

#include "migration/engine/Context.h"
#include "data/ResultSet.h"
#include "data/Value.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rd::lote_estado {

// One stock lot as the choice sees it, kept true in memory as the
// corrections change it: nothing but this pass writes the lots meanwhile.
struct LoteEstoque {
    long long loteInterno = 0;
    Value filial;
    Value quantidade;
    Value comprometida;
    Value fator;
    Value entrada;
    Value validade;
    Value metodo;
    Value dinamizacao;
    Value emUso;
};

// One production-order item being edited: the columns it was read with and
// the listed item columns the pass gave a value, in the order they were set.
struct ItemOrdem {
    Value quantidadeEstoque;  // QUANTIDADEUNIDADEESTOQUE as read
    Value fatorCorrecao;      // FATORCORRECAOITEMORDEM as read
    std::vector<std::pair<std::string, Value>> alterados;

    void definir(const std::string& coluna, Value v);
    // QUANTIDADEUNIDADEESTOQUE now: as set, or as read.
    Value quantidadeEstoqueAtual() const;
};

// What the chosen lot is stored with (qu_AtualizaLote).
struct AtualizacaoLote {
    long long loteInterno = 0;
    bool existe = false;  // a lot number no lot row carries changes nothing
    Value comprometida;
    std::optional<Value> quantidade;  // only when the quantity is added as well
};

struct LoteEscolhido {
    std::optional<long long> lote;  // none: no lot qualified
    std::optional<AtualizacaoLote> atualizacao;
};

// The lots, products, units and unit conversions of the target, read once
// for the pass.
class EscolhaLote {
public:
    void carregar(Context& ctx);

    // The lot an item takes (see DefinirLoteEmOrdem). The chosen lot's new
    // committed quantity is returned, not written, so that the caller stores
    // it together with the item.
    LoteEscolhido SelecionarLoteItem(long long codigoGrupo, long long codigoProduto, long long codigoFilial,
                                     double quantidade, long long loteAtual, bool somarQuantidadeLote,
                                     const std::string& metodo, long long dinamizacao, ItemOrdem* item,
                                     bool atualizarItem, Value& validade, const Date& hoje);

    double BuscarFatorConversaoUnidade(const std::string& unidade, const std::string& unidadeBase) const;

private:
    void carregarUnidades(Context& ctx);
    double fatorUnidade(long long grupo, long long produto) const;
    double fatorDaUnidade(long long grupo, long long produto) const;
    const LoteEstoque* loteEmUso(long long grupo, long long produto, long long filial, const std::string& metodo,
                                 long long dinamizacao) const;
    std::vector<LoteEstoque*> procuraLote(long long grupo, long long produto, long long filial, double quantidade,
                                          const Date& hoje);
    AtualizacaoLote atualizar(long long loteInterno, double r, bool somarQuantidadeLote);

    // A group and product code as one hash key.
    struct PorProduto {
        std::size_t operator()(const std::pair<long long, long long>& k) const {
            return std::hash<unsigned long long>()((static_cast<unsigned long long>(k.first) * 1000003u) ^
                                                   static_cast<unsigned long long>(k.second));
        }
    };
    // Looked up once or more per item: hashed, not searched in a tree.
    std::unordered_map<std::pair<long long, long long>, std::vector<LoteEstoque*>, PorProduto> porProduto_;
    std::unordered_map<long long, LoteEstoque> lotes_;
    std::unordered_map<std::pair<long long, long long>, std::string, PorProduto> unidadeEstoque_;
    // Each product's factor, worked out at its first item.
    mutable std::unordered_map<std::pair<long long, long long>, double, PorProduto> fatores_;
    std::map<std::string, long long> tipoUnidade_;
    std::map<std::pair<std::string, std::string>, double> conversoes_;
};

// A date and time as one number that orders them.
long long instante(const DateTime& d);
// Quantities are compared and accumulated at four decimal places.
double R4(double x);

}  // namespace rd::lote_estado
