#pragma once

#include "migration/catalogue/BuscasProduto.h"
#include "migration/engine/Context.h"
#include "migration/engine/LeituraOrigem.h"
#include "data/Value.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace rd::vendas {

// The lookups of the sales. Only this run writes their tables while the sales
// run, so each is read from the target once, when first asked, and kept true
// as the sales insert; the inserts are sent, not awaited.

// BuscarOuCriarMedico: a doctor only the sales know is written with its code
// and name alone.
class Medicos {
public:
    long long BuscarOuCriarMedico(Context& ctx, long long codigo, const Value& nome);
    bool criouAlgum() const { return criou_; }
    void carregar(Context& ctx) { codigos_.contem(ctx, 0); }

private:
    CodigosExistentes codigos_{"select codigomedico from data.medico"};
    bool criou_ = false;
};

// What the sales pass to BuscarOuCriarPacienteVenda.
struct PacienteOrigem {
    long long idPaciente = 0;
    long long codigoCliente = 0;
    std::string nome, nomeRotulo;
    Value dataNascimento;
    long long genero = 0;
    std::string rg, cpfCnpj;
};

// BuscarOuCriarPacienteVenda: a patient missing from the target is created,
// from the client when the target has the client.
class Pacientes {
public:
    explicit Pacientes(CodigosExistentes& clientes) : clientes_(clientes) {}
    long long BuscarOuCriarPacienteVenda(Context& ctx, const PacienteOrigem& p);
    bool criouAlgum() const { return criou_; }
    void carregar(Context& ctx) { pacientes_.contem(ctx, 0); }

private:
    CodigosExistentes& clientes_;
    CodigosExistentes pacientes_{"select idpaciente from data.paciente"};
    bool criou_ = false;
};

// BuscarOuCriarUnidade, and the unit check of the formulas (qu_BuscaUnd).
class Unidades {
public:
    bool existe(Context& ctx, const std::string& sigla) { return siglas_.existe(ctx, sigla); }
    void BuscarOuCriarUnidade(Context& ctx, const std::string& sigla);

private:
    rd::Unidades siglas_;
};

// The products as BuscarGrupoProduto and CalcularCustoReferencia read them;
// the sales write no product after the placeholder, which is there before.
class Produtos {
public:
    // BuscarGrupoProduto: 0 when the target has no product of that code.
    long long BuscarGrupoProduto(Context& ctx, long long codigo);
    // CalcularCustoReferencia: the reference cost raised by the reference
    // factor as a percentage; 0 for no such product.
    double CalcularCustoReferencia(Context& ctx, long long grupo, long long codigo);

private:
    void carregar(Context& ctx);
    struct Custo {
        double custo = 0;
        double fator = 0;
    };
    bool carregados_ = false;
    std::unordered_map<long long, long long> grupoPorCodigo_;
    std::map<std::pair<long long, long long>, Custo> custos_;
};

// BuscarTipoGrupo: 0 for a group the target does not have.
class Grupos {
public:
    long long BuscarTipoGrupo(Context& ctx, long long grupo);

private:
    std::optional<std::unordered_map<long long, long long>> tipos_;
};

// BuscarSinonimo as the items check it: whether SINONIMO holds that synonym
// code for the item's product.
class Sinonimos {
public:
    bool BuscarSinonimo(Context& ctx, long long produto, long long sinonimo);

private:
    std::optional<std::set<std::pair<long long, long long>>> pares_;
};

// BuscarOuCriarMetodo: methods compared and written upper-cased.
class Metodos {
public:
    void BuscarOuCriarMetodo(Context& ctx, const std::string& metodo);
    void carregar(Context& ctx);

private:
    std::optional<std::unordered_set<std::string>> descricoes_;
};

// BuscarOuCriarTaxaEntrega: the fee row 1 'IMPLANTACAO' when missing.
class TaxasEntrega {
public:
    void BuscarOuCriarTaxaEntrega(Context& ctx, long long codigo);

private:
    std::set<long long> conhecidas_;
};

// The dosage texts: found by exact text, or written one above the highest
// code.
class Posologias {
public:
    long long buscarOuCriar(Context& ctx, const std::string& descricao);
    void carregar(Context& ctx);

private:
    bool carregadas_ = false;
    long long maior_ = 0;
    std::unordered_map<std::string, long long> codigos_;
};

// The pharmaceutical forms by their source identifier.
struct Forma {
    long long codigo = 2;
    long long tipo = 1;
    Value uso;  // NULL when blank
};
class Formas {
public:
    // Form code 2 of type 1 without a use when no form has that identifier.
    Forma buscar(Context& ctx, const std::string& id);

private:
    std::optional<std::unordered_map<std::string, Forma>> porId_;
};

}  // namespace rd::vendas
