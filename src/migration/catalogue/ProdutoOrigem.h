#pragma once

#include "data/Value.h"

#include <string>

namespace rd {

class Options;
class Row;

// The exchange quotes of the products tab, read once per migration.
struct Cotacoes {
    double dolar = 1;
    double paralelo = 1;

    // ed_Dolar and ed_Paralelo with the decimal comma; a text that is not a number gives 1.
    static Cotacoes ler(const Options& options);
};

// Reference cost and factor of a product. `definido` false: the currency
// has no branch and both columns are left as they are.
struct PrecoReferencia {
    bool definido = false;
    double custo = 0;
    double fator = 0;
};

// The unit columns of a product.
struct UnidadesProduto {
    Value sigla;          // SIGLAUNIDADE (NULL: not set)
    Value siglaEstoque;   // SIGLAUNIDADEESTOQUE
    Value doseMaxima;     // DOSEMAXIMAPRODUTO
};

// The product source row: the named columns of qu_DadosProduto, which the
// queries of the other source layouts deliver under the same names, and the
// conversion rules every product area applies to them.
struct ProdutoOrigem {
    Value grupo, cdpro, descr, descrdet, descrprd, setor, unida, unidm, fatorui;
    Value prcom, prcomn, prven, fatorPreco, estMin, estMax, diluicao, classe, classeterap;
    Value cdcas, domax, domaxd, moeda, obsRotulo, complemento, mensAvisoRec, cdfnr, cddcb;
    Value dtcom, porta, clfisc, densidade, aliquotaIcms, cst, ean, proProId;

    // qu_DadosProduto, on the source connection.
    static const std::string& sqlDadosProduto();
    // Reads the row's columns by name; throws DbError when one is missing.
    static ProdutoOrigem ler(const Row& row);

    // A price as read; NULL and a value that cannot be read give 0.
    static double preco(const Value& v);
    // A price rounded to 5 decimal places; a value above 1e23 gives 0.
    static double precoArredondado(const Value& v);

    // The currency branches on cost `c` and sale price `v`; the quoted
    // currencies convert this row's prices as read. A zero quote makes the
    // factor's division fail (throws std::domain_error).
    PrecoReferencia precoReferencia(double c, double v, const Cotacoes& cotacoes) const;

    // UNIDA trimmed and lower-cased: the unit looked up in UNIDADE.
    std::string unidadeBusca() const;
    // SIGLAUNIDADE, SIGLAUNIDADEESTOQUE and DOSEMAXIMAPRODUTO, given whether
    // UNIDADE holds unidadeBusca().
    UnidadesProduto unidades(bool unidadeCadastrada) const;
    // CALCULOPRODUTO: 0 for millilitres, 1 otherwise.
    int calculo() const;

    bool temDiluicao() const;            // DILUICAO not NULL and not 0
    Value codigoBarra() const;           // EAN trimmed, NULL when blank
    std::string codigoDcb() const;       // CDDCB trimmed ("" when NULL)
    std::string codigoNcm() const;       // CLFISC trimmed
    std::string codigoCas() const;       // CDCAS trimmed, first 20 characters
    std::string portaAparada() const;    // PORTA trimmed
    int situacaoTributaria() const;      // 1 without an ICMS rate, else 0
    double aliquota() const;             // the ICMS rate; 0 when NULL or not a number
    double densidadeValor() const;       // NULL reads as 0
    // The two observations before cleaning, trimmed; "" means NULL.
    std::string observacao() const;
    std::string observacaoVenda() const;
};

}  // namespace rd
