// Bad texts in the parameter edits of the pages the areas read: letters in
// every numeric edit, numbers too long for an integer, empty and impossible
// dates. Each bad text either works exactly as the text the area takes it
// for (the same rows, messages, log entry and mark), or ends the area with
// its message and its log entry, leaving only what the area had written
// before; against the real servers.

#include "data/DbError.h"
#include "harness/MigrationTest.h"
#include "migration/catalogue/ProdutoOrigem.h"
#include "migration/corrections/CorrecaoProduto.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace rd;

namespace {

using Textos = std::vector<std::pair<std::string, std::string>>;

// What one run of an area leaves behind.
struct Resultado {
    std::string linhas;                  // the rows the area writes, one per line
    std::vector<std::string> mensagens;  // message boxes
    std::vector<std::string> pedidos;    // input dialogs
    std::vector<std::string> registro;   // its log entry
    bool marcada = false;                // its functionality marked imported
    bool operator==(const Resultado&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Resultado& r) {
    o << "rows:\n" << r.linhas << "messages:";
    for (const std::string& m : r.mensagens) o << " [" << m << "]";
    o << "\ninputs:";
    for (const std::string& m : r.pedidos) o << " [" << m << "]";
    o << "\nlog:";
    for (const std::string& l : r.registro) o << " [" << l << "]";
    return o << "\nmarked: " << r.marcada << "\n";
}

// One area as the cases run it.
struct Area {
    std::string origem, destino;        // source rows, target rows added after the preparation
    std::function<void(Context&)> rotina;
    int codigo;                         // the functionality it marks
    std::vector<std::string> consultas; // selects of what it writes
    Textos pagina;                      // the page's texts every case starts from
};

// An edit whose bad texts count as `equivalente`; `diferente` is a good text
// that changes what the area writes, so that the edit is seen to matter.
struct ComoSe {
    const char* controle;
    const char* equivalente;
    const char* diferente;
    std::vector<std::string> ruins;
};

// Texts that are no integer of the page's edits, a number beyond 32 bits among them.
const std::vector<std::string> kNaoInteiros = {"abc", "", "   ", "1a", "1,5", "1.5", "1e3", "- 1", "0x10",
                                                "99999999999"};
// Fewer of them where four pages of one layout read the same way.
const std::vector<std::string> kAlgunsNaoInteiros = {"x", "", "2,0", "99999999999"};
// Texts that are no number for a quote (decimal comma).
const std::vector<std::string> kNaoNumeros = {"abc",   "",      "   ",      " ,  ",   "1,0a",
                                               "1,2,3", "--1",   "1.000,50", "R$ 2,50", "1E999"};

class ParametrosTest : public test::MigrationTest<> {
protected:
    ParametrosTest() : MigrationTest("parametros", 0) {}

    Resultado rodar(const Area& a, const Textos& textos, std::deque<std::optional<std::string>> respostas = {}) {
        openThenAddRows(a.origem, a.destino);
        if (HasFatalFailure()) return {};
        options = Options::defaults();
        for (const auto& [controle, texto] : a.pagina) options.setText(controle, texto);
        for (const auto& [controle, texto] : textos) options.setText(controle, texto);
        ui.inputs.clear();
        ui.inputAnswers = std::move(respostas);
        const std::size_t antes = log.lines().size();
        a.rotina(ctx);
        Resultado r;
        for (const std::string& sql : a.consultas) {
            const ResultSet rs = target.query(sql);
            for (const Row row : rs) {
                for (std::size_t c = 0; c < rs.columns().size(); ++c)
                    r.linhas += (c ? "|" : "") + (row.at(c).isNull() ? std::string("-") : row.at(c).asText());
                r.linhas += "\n";
            }
        }
        r.mensagens = ui.messages;
        r.pedidos = ui.inputs;
        r.registro.assign(log.lines().begin() + static_cast<std::ptrdiff_t>(antes), log.lines().end());
        r.marcada = MigrationControl(target, ui).FuncionalidadeImportada(a.codigo);
        close();
        return r;
    }

    // Every bad text of each edit works as its equivalent text does.
    void comoSe(const Area& a, const std::vector<ComoSe>& edicoes) {
        for (const ComoSe& e : edicoes) {
            SCOPED_TRACE(e.controle);
            const Resultado esperado = rodar(a, {{e.controle, e.equivalente}});
            EXPECT_TRUE(esperado.mensagens.empty()) << esperado;
            EXPECT_TRUE(esperado.marcada) << esperado;
            EXPECT_NE(rodar(a, {{e.controle, e.diferente}}), esperado) << e.diferente;
            for (const std::string& ruim : e.ruins) EXPECT_EQ(rodar(a, {{e.controle, ruim}}), esperado) << "'" << ruim << "'";
        }
    }

    // Each bad text ends the area with its message naming the text and its
    // log entry; `linhas` is what it had written by then.
    void falha(const Area& a, const std::vector<std::string>& controles, const std::vector<std::string>& ruins,
               const std::string& mensagem, const std::string& conversao, const std::string& nomeLog,
               const std::string& linhas) {
        for (const std::string& controle : controles) {
            for (const std::string& ruim : ruins) {
                SCOPED_TRACE(controle + " = '" + ruim + "'");
                const Resultado r = rodar(a, {{controle, ruim}});
                EXPECT_EQ(r.mensagens, std::vector<std::string>{mensagem + "'" + ruim + "' " + conversao}) << r;
                EXPECT_EQ(r.registro, (std::vector<std::string>{"Funcionalidade: " + nomeLog, "Erro ao executar", ""}));
                EXPECT_FALSE(r.marcada);
                EXPECT_EQ(r.linhas, linhas);
            }
        }
    }
};

// ------------------------------------------------------------ quotes

// Products in the order the product statement reads them (group, code).
const char* const kProdutosOrigem =
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO) VALUES (100, 1, 'ACIDO', 10, 50);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO) VALUES (200, 1, 'BASE', 4, 25);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO, VL_CUSTO, PC_LUCRO) VALUES (300, 2, 'ESSENCIA', 2, 100);";

// Product 100 in groups 1 and 7, 200 in group 7, 300 in group 9.
const char* const kProdutosDestino =
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, valorcustoproduto,"
    " custoreferenciaproduto, fatorreferenciaproduto) VALUES"
    " (1, 1, 100, 'ANTIGO', 1, 1, 1), (2, 7, 200, 'ANTIGO', 1, 1, 1), (3, 9, 300, 'ANTIGO', 1, 1, 1);";

const char* const kPrecos =
    "select codigogrupo, codigoproduto, descricaoproduto, valorcustoproduto, custoreferenciaproduto,"
    " fatorreferenciaproduto from data.produto order by 1, 2";

// The price pass over products quoted in dollars (100) and in the parallel
// rate (300): the shipped statement quotes every product in reais.
void atualizarPrecosCotados(Context& ctx) {
    std::string sql = ProdutoOrigem::sqlDadosProduto();
    const std::string moeda = "cast('B' as varchar(1)) as MOEDA";
    const auto at = sql.find(moeda);
    ASSERT_NE(at, std::string::npos);
    sql.replace(at, moeda.size(),
                "cast(case P.CD_PRODUTO when 100 then 'D' when 300 then 'P' else 'B' end as varchar(1)) as MOEDA");
    correcoes::PassoProduto passo = correcoes::PassoAtualizarPrecos();
    passo.sqlOrigem = sql;
    correcoes::CorrigirProdutos(ctx, passo);
}

}  // namespace

TEST_F(ParametrosTest, AQuoteThatIsNoNumberIsOne) {
    const Area precos{kProdutosOrigem, kProdutosDestino, atualizarPrecosCotados, 1, {kPrecos}, {}};
    comoSe(precos, {{"ed_Dolar", "1", "2,5", kNaoNumeros}, {"ed_Paralelo", "1", "4", kNaoNumeros}});
    // Zero is a number: the reference divides by it, and the area fails
    // after the products before the first quoted one.
    for (const char* controle : {"ed_Dolar", "ed_Paralelo"}) {
        SCOPED_TRACE(controle);
        const Resultado r = rodar(precos, {{controle, "0,00"}});
        ASSERT_EQ(r.mensagens.size(), 1u) << r;
        EXPECT_EQ(r.mensagens[0].rfind("Erro ao importar atualizar preços!\r", 0), 0u) << r;
        EXPECT_EQ(r.registro, (std::vector<std::string>{"Funcionalidade: Atualizar Preços", "Erro ao executar", ""}));
        EXPECT_FALSE(r.marcada);
    }
}

TEST_F(ParametrosTest, AGroupFilterThatIsNoIntegerTakesEveryGroup) {
    for (const auto& rotina : {AcertarDescricaoProduto, AcertarCustoVendaProduto}) {
        const Area correcao{kProdutosOrigem, kProdutosDestino, rotina, 14, {kPrecos}, {}};
        comoSe(correcao, {{"Ed_CodigoGrupoDescricaoProduto", "0", "7", kNaoInteiros}});
    }
}

TEST_F(ParametrosTest, AClientRangeBoundThatIsNoIntegerIsZero) {
    const Area enderecos{"INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (0, 1);"
                         "INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (2, 1);"
                         "INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (5, 1);"
                         "INSERT INTO FC07200 (CDCLI, OCENDER) VALUES (1000000, 1);",
                         "INSERT INTO cliente (codigocliente) VALUES (0), (2), (5), (1000000);",
                         MigrarEnderecosEntrega,
                         17,
                         {"select codigocliente, nr_sequencia from data.cliente_endereco_entrega order by 2"},
                         {}};
    comoSe(enderecos, {{"ed_ClienteInicio", "0", "3", kNaoInteiros}, {"ed_ClienteFim", "0", "5", kNaoInteiros}});
}

namespace {

// ------------------------------------------------------------ lots

// Groups of types 0, 1 and 4 with two products each; supplier 7; branch 6.
const char* const kLotesDestino =
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES"
    " (1, 'MATERIA PRIMA', 0), (2, 'SEMI ACABADO', 1), (4, 'EMBALAGEM', 4);"
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, classeterapeutica) VALUES"
    " (1, 1, 100, 'ALFA', 0), (2, 1, 110, 'BETA', 0), (3, 2, 200, 'SEMI', 0), (4, 2, 210, 'SEMI B', 0),"
    " (5, 4, 300, 'FRASCO', 0), (6, 4, 310, 'POTE', 0);"
    "INSERT INTO fornecedor (codigofornecedor, cnpjfornecedor) VALUES (7, '12345678000199');"
    "INSERT INTO filial VALUES (6, 'MATRIZ');";

std::string lote(int filial, int produto, const std::string& nome, const std::string& fornecedor) {
    return "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
           " VALUES (" + std::to_string(filial) + ", " + std::to_string(produto) + ", '" + nome + "', " + fornecedor +
           ", current_date + 10, 1);";
}

// Of each kind, one lot whose supplier the target has, then one without a
// supplier, which takes the page's.
const std::string kLotesOrigem = lote(1, 100, "P1", "7") + lote(2, 110, "P2", "NULL") + lote(3, 200, "S1", "7") +
                                 lote(3, 210, "S2", "NULL") + lote(3, 300, "E1", "7") + lote(3, 310, "E2", "NULL") +
                                 "INSERT INTO FC038A1 VALUES (1, 100, 'H1', NULL, current_date + 30, 'CH', 30, 'L');"
                                 "INSERT INTO FC038A1 VALUES (1, 110, 'H2', NULL, current_date + 30, 'CH', 6, 'L');";

const std::vector<std::string> kLotesEscritos = {
    "select lotefornecedor, codigoproduto, codigofornecedor, codigofilial from data.lote order by 1",
    "select codigofilial, nomefilial from data.filial order by 1"};

Area lotes(void (*rotina)(Context&), int codigo, Textos pagina) {
    return Area{kLotesOrigem, kLotesDestino, rotina, codigo, kLotesEscritos, std::move(pagina)};
}

const Area kLote = lotes(MigrarLotes, 7, {});
const Area kLoteSemiAcabado = lotes(MigrarLotesSemiAcabado, 9, {{"ed_FilialAlternateS", "3"}});
const Area kLoteEmbalagem = lotes(MigrarLotesEmbalagem, 10, {{"ed_FilialAlternateE", "3"}});
const Area kLoteHomeopatia = lotes(MigrarLotesHomeopatia, 8, {{"ed_FilialAlternateH", "1"}});

}  // namespace

TEST_F(ParametrosTest, ALotBranchThatIsNoIntegerIsZero) {
    comoSe(kLote, {{"ed_FilialSolenne", "0", "5", kNaoInteiros}, {"ed_FilialAlternate", "0", "2", kNaoInteiros}});
    comoSe(kLoteSemiAcabado, {{"ed_FilialSolenneS", "0", "8", kAlgunsNaoInteiros}});
    comoSe(kLoteEmbalagem, {{"ed_FilialSolenneE", "0", "8", kAlgunsNaoInteiros}});
    comoSe(kLoteHomeopatia, {{"ed_FilialSolenneH", "0", "2", kAlgunsNaoInteiros}});
}

// The three kinds that read one source branch refuse 0, and so any text
// that counts as 0, before touching either database.
TEST_F(ParametrosTest, ASourceBranchThatIsNoIntegerIsRefusedByTheKindsOfOneBranch) {
    const std::vector<std::pair<const Area*, const char*>> especies = {
        {&kLoteSemiAcabado, "ed_FilialAlternateS"},
        {&kLoteEmbalagem, "ed_FilialAlternateE"},
        {&kLoteHomeopatia, "ed_FilialAlternateH"}};
    for (const auto& [area, controle] : especies) {
        for (const std::string& ruim : kAlgunsNaoInteiros) {
            SCOPED_TRACE(std::string(controle) + " = '" + ruim + "'");
            const Resultado r = rodar(*area, {{controle, ruim}});
            EXPECT_EQ(r.mensagens, std::vector<std::string>{"Filial origem inválida!"});
            EXPECT_TRUE(r.registro.empty());
            EXPECT_FALSE(r.marcada);
            EXPECT_EQ(r.linhas, "6|MATRIZ\n");
        }
    }
}

// The supplier text is converted when the first lot needs it: the lots
// before that one stay, the rest is not read.
TEST_F(ParametrosTest, ASupplierThatIsNoIntegerEndsTheLotsAtTheFirstLotNeedingIt) {
    const char* const inteiro = "não é um valor inteiro válido";
    const std::string matriz = "6|MATRIZ\n";
    falha(kLote, {"ed_FornecedorInterno"}, kAlgunsNaoInteiros, "Erro ao importar lote!\r", inteiro, "Migrar Lotes",
          "P1|100|7|-\n" + matriz);
    falha(kLoteSemiAcabado, {"ed_FornecedorInternoS"}, kAlgunsNaoInteiros, "Erro ao importar lote!\r", inteiro,
          "Migrar Lote", "S1|200|7|-\n" + matriz);
    falha(kLoteEmbalagem, {"ed_FornecedorInternoE"}, kAlgunsNaoInteiros, "Erro ao importar lote!\r", inteiro,
          "Migrar Lote", "E1|300|7|-\n" + matriz);
    // The homeopathy lots find their supplier by an empty CNPJ: every lot needs the page's.
    falha(kLoteHomeopatia, {"ed_FornecedorInternoH"}, kAlgunsNaoInteiros, "Erro ao importar lote!\r", inteiro,
          "Migrar Lote Homeopatia", matriz);

    // A lot kind none of whose lots needs it never reads the text.
    const Area semNecessidade{lote(3, 200, "S1", "7"), kLotesDestino, MigrarLotesSemiAcabado, 9, kLotesEscritos,
                              {{"ed_FilialAlternateS", "3"}}};
    const Resultado esperado = rodar(semNecessidade, {});
    EXPECT_TRUE(esperado.marcada) << esperado;
    for (const std::string& ruim : kAlgunsNaoInteiros)
        EXPECT_EQ(rodar(semNecessidade, {{"ed_FornecedorInternoS", ruim}}), esperado) << "'" << ruim << "'";
}

namespace {

// ------------------------------------------------------------ standard formulas

// Groups 1 and 3 raw materials (3 the base), 6 semi-finished; one formula.
const char* const kFormulasDestino =
    "ALTER TABLE formafarmaceutica ADD COLUMN id_forma_farmaceutica varchar(2);"
    "INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, id_forma_farmaceutica) VALUES"
    " (2, 'GEL', 2, 'G');"
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES"
    " (1, 'MATERIA PRIMA', 0), (3, 'BASE EXCIPIENTE', 0), (6, 'SEMI ACABADO', 1);"
    "INSERT INTO unidade (siglaunidade, descricaounidade, tipounidade) VALUES ('ml', 'Mililitro', 0);"
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, calculoproduto) VALUES"
    " (1, 1, 100, 'ACIDO', 0);";

const char* const kFormulasOrigem =
    "INSERT INTO T_FORMULA (NR_FORMULA, DS_FORMULA, TP_UNIDADE, QT_RECIPIENTE, CD_PRODUTO, ID_FORMA_FARMACEUTICA)"
    " VALUES (10, 'GEL A', 'ml', 100, NULL, 'G');"
    "INSERT INTO T_FORMULA_MATERIA_PRIMA (NR_FORMULA, CD_MATERIA_PRIMA, TP_UNIDADE, QT_MATERIA_PRIMA,"
    " PC_MATERIA_PRIMA, ID_QSP) VALUES (10, 100, 'GRAMA', 2.5, 0, 'N');";

}  // namespace

// A group edit that is no integer fails the group check: the area asks for
// the group, and with the answer it goes on as with a good text.
TEST_F(ParametrosTest, AFormulaGroupThatIsNoIntegerIsAskedFor) {
    const Area formulas{kFormulasOrigem,
                        kFormulasDestino,
                        MigrarFormulasPadrao,
                        6,
                        {"select codigoformulapadrao, descricaoformulapadrao, codigoforma from data.formulapadrao",
                         "select codigoformulapadrao, codigogrupo, codigoproduto from data.itemformulapadrao"},
                        {}};
    const Resultado esperado = rodar(formulas, {});
    ASSERT_TRUE(esperado.mensagens.empty()) << esperado;
    ASSERT_TRUE(esperado.pedidos.empty()) << esperado;
    ASSERT_EQ(esperado.linhas, "10|GEL A|2\n10|1|100\n");
    struct Grupo {
        const char* controle;
        const char* resposta;
        const char* aviso;
    };
    for (const Grupo& g : {Grupo{"ed_GrupoMateriaPrima", "1", "Referência para o grupo de matéria prima não localizado!"},
                           Grupo{"ed_GrupoBaseExcipiente", "3", "Referência para o grupo de Base/Excipiente não localizado!"},
                           Grupo{"ed_GrupoSemiAcabado", "6", "Referência para o grupo de semi-acabados não localizado!"}}) {
        for (const std::string& ruim : kAlgunsNaoInteiros) {
            SCOPED_TRACE(std::string(g.controle) + " = '" + ruim + "'");
            Resultado r = rodar(formulas, {{g.controle, ruim}}, {std::string(g.resposta)});
            ASSERT_EQ(r.pedidos.size(), 1u) << r;
            EXPECT_EQ(r.pedidos[0].rfind(std::string(g.aviso) + "\r\n", 0), 0u) << r.pedidos[0];
            r.pedidos.clear();
            EXPECT_EQ(r, esperado);
        }
    }
}

namespace {

// ------------------------------------------------------------ sales

std::string venda(const std::string& numero, const std::string& data) {
    return "INSERT INTO T_ORCAMENTO VALUES (1, " + numero + ", '" + data + "', '" + data + "', 5, 1, 100);";
}

const Area kVendas{venda("1", "2024-02-29") + venda("2", "2024-03-01") + venda("3", "2024-12-31"),
                   "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0);"
                   "INSERT INTO cliente (codigocliente, nomecliente) VALUES (5, 'CLIENTE'), (2, 'CONSUMIDOR');",
                   MigrarVendas,
                   11,
                   {"select numerovendafc, to_char(dataemissaovenda, 'YYYY-MM-DD'), codigocliente from data.venda"
                    " where numerovendafc is not null order by 1"},
                   {{"ed_DataInicial", "01/01/2024"}, {"ed_DataFinal", "31/12/2024"}}};

}  // namespace

TEST_F(ParametrosTest, ASalesDateThatIsNoDayOfTheCalendarEndsTheSalesBeforeAnyIsWritten) {
    const std::vector<std::string> ruins = {
        "31/02/2024", "29/02/2023", "31/04/2024", "32/01/2024", "01/13/2024", "00/00/0000", "01/01/0000",
        "abc",        "  /  /    ", "",           "2024",       "01/01/2024 abc",          "01-01/2024",
        "01/01/20245", "4294967297/01/2024",      "-1/01/2024"};
    falha(kVendas, {"ed_DataInicial", "ed_DataFinal"}, ruins, "Erro ao importar vendas!\r", "não é uma data válida",
          "Migrar Vedas", "");
}

// The days the masks leave blanks in, or typed without their zeros, are the
// same days; a leap day is one.
TEST_F(ParametrosTest, ASalesDateAsTheMasksLeaveItIsThatDay) {
    comoSe(kVendas, {{"ed_DataInicial", "01/03/2024", "29/02/2024", {" 1/03/2024", " 1/ 3/2024", "1/3/2024", "01/03/2024 "}},
                     {"ed_DataFinal", "29/02/2024", "01/03/2024", {"29/ 2/2024", "29/2/2024"}}});
}

// The conversion behind the sales page, on its own: a text is a date only
// when it names a day of the calendar, with a time of the clock when it has one.
TEST(TextoData, OnlyADayOfTheCalendarIsADate) {
    struct Caso {
        const char* texto;
        std::optional<DateTime> data;
    };
    const Caso casos[] = {
        {"29/02/2024", DateTime{Date{2024, 2, 29}}},
        {" 1/ 3/2024", DateTime{Date{2024, 3, 1}}},
        {"2024-03-01", DateTime{Date{2024, 3, 1}}},
        {"31/12/9999", DateTime{Date{9999, 12, 31}}},
        {"01/01/0001", DateTime{Date{1, 1, 1}}},
        {"2024-03-01 10:20:30", DateTime{Date{2024, 3, 1}, 10, 20, 30}},
        {"01/03/2024 23:59", DateTime{Date{2024, 3, 1}, 23, 59, 0}},
        {"29/02/2100", std::nullopt},  // no leap year
        {"29/02/2023", std::nullopt},
        {"31/06/2024", std::nullopt},
        {"00/01/2024", std::nullopt},
        {"01/00/2024", std::nullopt},
        {"01/01/0000", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"01/03/2024 24:00", std::nullopt},
        {"01/03/2024 10:60", std::nullopt},
        {"01/03/2024 10", std::nullopt},
        {"01/03/2024x", std::nullopt},
        {"01/03-2024", std::nullopt},
        {"+1/03/2024", std::nullopt},
        {"4294967297/01/2024", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        if (c.data) {
            EXPECT_EQ(Value(c.texto).asDateTime(), *c.data);
        } else {
            EXPECT_THROW(Value(c.texto).asDateTime(), ConversionError);
        }
    }
}
