// The report a run leaves beside its log, read back from the page.

#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/RelatorioLido.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RelatorioHtml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

using namespace rd;

namespace {

// Source rows of each kind of skip the built areas know: a group already in
// the target (2), a client already there (2), patients without a client (11)
// or already there (12), lots of a product missing from the target (999)
// and of a controlled one (101).
const std::string kOrigem =
    "INSERT INTO T_GRUPO VALUES (1, 'MATERIA PRIMA');"
    "INSERT INTO T_GRUPO VALUES (2, 'EMBALAGEM');"
    "INSERT INTO T_GRUPO VALUES (3, 'REVENDA');"
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (1, 'ANA');"
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (2, 'BRUNO');"
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (3, 'CARLA');"
    "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) VALUES (10, 1, 'ANA', 'A');"
    "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) VALUES (11, 99, 'SEM CLIENTE', 'A');"
    "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) VALUES (12, 3, 'CARLA', 'A');"
    "INSERT INTO T_PACIENTE (CD_PACIENTE, CD_CLIENTE, NM_PACIENTE, ID_SITUACAO) VALUES (13, 3, 'FILHO', 'A');"
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 100, 'A1', 7, current_date + 10, 1);"
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 100, 'A2', 7, current_date + 10, 1);"
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 101, 'CONTROLADO', 7, current_date + 10, 1);"
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 999, 'SEM PRODUTO', 7, current_date + 10, 1);"
    "INSERT INTO T_PRODUTO_LOTE (CD_EMPRESA, CD_PRODUTO, NR_LOTE, CD_FORNECEDOR, DT_VALIDADE, QT_ESTOQUE)"
    " VALUES (1, 200, 'SEMI', 7, current_date + 10, 1);";

// Added after the first preparation, which empties these tables.
const char* const kDestino =
    "ALTER TABLE grupo ADD COLUMN IF NOT EXISTS setorfc varchar(5);"
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo, setorfc) VALUES"
    " (1, 'MATERIA PRIMA', 0, '2'), (2, 'SEMI ACABADO', 1, NULL);"
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto, classeterapeutica) VALUES"
    " (1, 1, 100, 'ALFA', 0), (2, 1, 101, 'CONTROLADO', 1), (3, 2, 200, 'SEMI', NULL);"
    "INSERT INTO fornecedor (codigofornecedor, cnpjfornecedor) VALUES (7, '12345678000199');"
    "INSERT INTO cliente (codigocliente, nomecliente) VALUES (2, 'BRUNO'), (3, 'CARLA');"
    "INSERT INTO paciente (idpaciente, codigocliente, nome) VALUES (12, 3, 'CARLA');";

// Fixture for the tests that run the engine. Members are built in the order they are declared, so
// dir has to stand before log, whose path uses it, and target, source, ui and log before engine,
// which is constructed from all four. GoogleTest builds a new fixture for each test, so databases,
// log and options are not carried over from one to the next.
class RelatorioTest : public ::testing::Test {
protected:
    // Builds both databases and ticks the default options. It is called by the tests rather than
    // from SetUp so that each can append its own SQL. The extras run after the base rows and may
    // refer to them. An ASSERT in here returns from open() alone, which is why callers follow it
    // with ASSERT_FALSE(HasFatalFailure()).
    void open(const std::string& targetExtra = "", const std::string& origemExtra = "") {
        source.connect(test::freshSourceDatabase(kOrigem + origemExtra));
        target.connect(test::freshTargetDatabase());
        ui.answers = {true};  // the first clean-up
        ASSERT_TRUE(MigrationControl(target, ui).PrepararBancoDestino());
        // The search path comes first in the batch because the statements after it name their
        // tables without a schema. The queries in the tests spell out data. themselves.
        target.exec(std::string("SET search_path = data; ") + kDestino + targetExtra);
        // Drops what the preparation said, so that the front message printed when a run returns an
        // unexpected value comes from that run.
        ui.messages.clear();
        // Three options give four areas on the page, since the patients have no tick of their own
        // and come along with the clients. Tests that want fewer areas untick some after open().
        for (const char* o : {"cb_Grupo", "cb_Cliente", "cb_Lote"}) options.setChecked(o, true);
        options.setText("ed_FornecedorInterno", "3");
    }
    // Reads the file again on each call, from the path the engine reports, so it has to be called
    // after the run whose page is wanted.
    std::string page() { return test::readFile(engine.relatorio()); }
    // Finds the first area of that name. A missing one is recorded as a non-fatal failure and
    // gives nullptr, so callers must test the pointer before using it. The pointer leads into the
    // vector passed in, so that vector has to be a named variable that outlives it, not a
    // temporary.
    const test::AreaLida* area(const std::vector<test::AreaLida>& areas, const std::string& nome) {
        for (const auto& a : areas)
            if (a.nome == nome) return &a;
        ADD_FAILURE() << "no area " << nome;
        return nullptr;
    }

    std::string dir = test::tempDir("relatorio");
    TargetConnection target;
    SourceConnection source;
    test::ScriptedUI ui;
    // The clock is fixed, which makes the start time on the page and the report's file name
    // predictable. It also means that two runs in one test produce the same file name.
    MigrationLog log{dir + "/InfoMigracao.log",
                     [] { return std::make_pair(std::string("21/12/2024"), std::string("14:05:09")); }};
    Options options = Options::defaults();
    Engine engine{target, source, ui, log};
};

// For these four areas the rows read equal written plus skipped: 3 = 2 + 1, 3 = 1 + 2, 4 = 2 + 2
// and 5 = 3 + 2. The page is checked first, then the rows in the target, then the log, whose
// written figure follows another rule.
TEST_F(RelatorioTest, EachKindOfSkipIsCountedAndTheFiguresAgreeWithTheLog) {
    open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << (ui.messages.empty() ? "" : ui.messages.front());

    // The name comes from the fixed clock with the date turned round: 21/12/2024 gives 20241221
    // and 14:05:09 gives 140509. The directory is the log's.
    EXPECT_EQ(engine.relatorio(), dir + "/RelatorioMigracao-20241221-140509.html");
    const std::string html = page();
    // problemasHtml returns a text listing what is wrong with the page, so comparing it with an
    // empty string prints the problems when the check fails.
    EXPECT_EQ(test::problemasHtml(html), "");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("Início: 21/12/2024 14:05:09"), std::string::npos);

    // The figures are kept as text because they are compared with what the page prints, formatting
    // included.
    struct Esperado {
        const char* nome;
        const char* lidas;
        const char* gravadas;
        const char* ignoradas;
        std::map<std::string, std::string> motivos;
    };
    // Patient 10 belongs to client 1, which the target lacks until the clients area writes it, so
    // the two patients written (10 and 13) depend on clients running before patients. Patient 11
    // names client 99, which is nowhere, and 12 is seeded in the target. Of the lots, A1, A2 and
    // SEMI are written, while product 999 is unknown and product 101 has classeterapeutica 1.
    const Esperado esperados[] = {
        {"Migrar Grupos", "3", "2", "1", {{"grupo já existe no Solenne", "1"}}},
        {"Migrar Clientes", "3", "1", "2", {{"cliente já existe no Solenne", "2"}}},
        {"Migrar Pacientes", "4", "2", "2", {{"sem cliente no Solenne", "1"}, {"paciente já existe no Solenne", "1"}}},
        {"Migrar Lote", "5", "3", "2", {{"sem produto no tipo de grupo", "1"}, {"produto controlado", "1"}}},
    };
    const auto areas = test::areasDoRelatorio(html);
    ASSERT_EQ(areas.size(), 4u) << html;
    for (const Esperado& e : esperados) {
        const test::AreaLida* a = area(areas, e.nome);
        // area() has already recorded the failure, so the loop goes on and still checks the
        // remaining areas.
        if (!a) continue;
        EXPECT_EQ(a->lidas, e.lidas) << e.nome;
        EXPECT_EQ(a->gravadas, e.gravadas) << e.nome;
        EXPECT_EQ(a->ignoradas, e.ignoradas) << e.nome;
        EXPECT_EQ(a->motivos, e.motivos) << e.nome;
        EXPECT_EQ(a->falha, "") << e.nome;
    }
    // The clients the run wrote are those the page says.
    EXPECT_EQ(target.query("select count(*) from data.cliente").first().at(0).asInt(), 3);
    // One patient was seeded and two were written. The clients above add up the other way round,
    // two seeded and one written.
    EXPECT_EQ(target.query("select count(*) from data.paciente").first().at(0).asInt(), 3);
    // No lot is seeded, so the count is exactly what the run wrote.
    EXPECT_EQ(target.query("select count(*) from data.lote").first().at(0).asInt(), 3);

    // The log's own figures: found rows are the rows read; the lots count the
    // rows written, the others every row they walked.
    const auto entradas = test::entradasDoLog(log.lastBlock());
    ASSERT_EQ(entradas.size(), 4u);
    // Keying by name would merge two entries with the same name; the four names here differ, so
    // nothing is lost.
    const std::map<std::string, std::string> textos(entradas.begin(), entradas.end());
    EXPECT_EQ(textos.at("Migrar Grupos"), "Grupos Encontrados: 3 | Gravados: 3");
    EXPECT_EQ(textos.at("Migrar Clientes"), "Clientes Encontrados: 3 | Gravados: 3");
    EXPECT_EQ(textos.at("Migrar Pacientes"), "Pacientes Encontrados: 4 | Gravados: 4");
    EXPECT_EQ(textos.at("Migrar Lote"), "Lotes Encontrados: 5 | Gravados: 3");
    // The page repeats the log's own text beside its figures, so a reader sees both 2 written
    // groups and the log's 3. The plain search works because these texts hold no character that
    // HTML escapes.
    for (const auto& [nome, texto] : entradas)
        EXPECT_NE(html.find("Log: " + texto), std::string::npos) << nome;
}

// Budgets of 2024: one written with its formula, item and package (and the
// doctor and patient it names), one
// whose number is no whole number, one of a client the target lacks.
const char* const kVendasOrigem =
    "INSERT INTO T_ORCAMENTO VALUES (1, 1, '2024-03-01', '2024-03-05', 2, 10, 100);"
    "INSERT INTO T_ORCAMENTO VALUES (1, 2.5, '2024-03-01', '2024-03-05', 2, 12, 50);"
    "INSERT INTO T_ORCAMENTO VALUES (1, 3, '2024-03-02', '2024-03-05', 99, 12, 70);"
    // Its doctor and its patient are not in the target: the sale creates them.
    "INSERT INTO T_ORC_ITEM (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, CD_MEDICO, ID_FORMA_FARMACEUTICA, QT_EMBALAGEM, VL_ITEM)"
    " VALUES (1, 1, 1, 77, 'CR', 1, 100);"
    "INSERT INTO T_ORC_ITEM (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, ID_FORMA_FARMACEUTICA, QT_EMBALAGEM, VL_ITEM)"
    " VALUES (1, 2.5, 1, 'CR', 1, 50);"
    "INSERT INTO T_ORC_ITEM (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, ID_FORMA_FARMACEUTICA, QT_EMBALAGEM, VL_ITEM)"
    " VALUES (1, 3, 1, 'CR', 1, 70);"
    "INSERT INTO T_ORC_MATERIA_PRIMA (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, NR_ORDEM_RECEITA, CD_PRODUTO,"
    " TP_UNIDADE_MAN_ORC, QT_MANIPULADA_ORC) VALUES (1, 1, 1, 1, 100, 'GRAMA', 2);"
    "INSERT INTO T_ORC_MATERIA_PRIMA (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, NR_ORDEM_RECEITA, CD_PRODUTO,"
    " TP_UNIDADE_MAN_ORC, QT_MANIPULADA_ORC) VALUES (1, 1, 1, 2, 300, 'UNITARIO', 1);"
    "INSERT INTO T_ORC_MATERIA_PRIMA (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, NR_ORDEM_RECEITA, CD_PRODUTO,"
    " TP_UNIDADE_MAN_ORC, QT_MANIPULADA_ORC) VALUES (1, 2.5, 1, 1, 100, 'GRAMA', 2);"
    "INSERT INTO T_ORC_MATERIA_PRIMA (CD_EMPRESA, NR_ORCAMENTO, NR_ITEM, NR_ORDEM_RECEITA, CD_PRODUTO,"
    " TP_UNIDADE_MAN_ORC, QT_MANIPULADA_ORC) VALUES (1, 3, 1, 1, 100, 'GRAMA', 3);";

// Gives the sales something to match: the source items carry form 'CR', found here as form 11, and
// product 300 sits in a group of type 3. That type is why its material row ends up as a package
// while the rows of product 100 become items.
const char* const kVendasDestino =
    "ALTER TABLE formafarmaceutica ADD id_forma_farmaceutica varchar(2);"
    "INSERT INTO formafarmaceutica (codigoforma, descricaoforma, tipoforma, id_forma_farmaceutica) VALUES"
    " (2, 'PADRAO', 1, NULL), (11, 'CREME', 1, 'CR');"
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (3, 'EMBALAGENS', 3);"
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto) VALUES (4, 3, 300, 'POTE');"
    // The placeholder product the sales add draws its key above these.
    "SELECT setval('proximo_produto', 10);";

// Budget 1 is written under its own client 2. Budget 2.5 is skipped for its number. Budget 3 names
// client 99 and is written under client 2 instead. That makes three read, two written and one
// skipped, with the replaced client noted apart because that sale was not skipped.
TEST_F(RelatorioTest, TheSalesCountTheirSkipsAndWhatTheyWroteBesideTheSales) {
    open(kVendasDestino, kVendasOrigem);
    ASSERT_FALSE(HasFatalFailure());
    // Takes back the ticks set by open(). With the clients ticked, the patients area would write
    // patient 10 itself, and the sale would no longer be the one to create it.
    for (const char* o : {"cb_Grupo", "cb_Cliente", "cb_Lote"}) options.setChecked(o, false);
    options.setChecked("cb_venda", true);
    // The range has to enclose the budgets, which are dated 1 to 5 March 2024.
    options.setText("ed_DataInicial", "01/01/2024");
    options.setText("ed_DataFinal", "31/12/2024");
    // The tables the sales add to on the way, as the page names them.
    const std::map<std::string, std::string> outrasTabelas = {
        {"medico", "médicos"},     {"paciente", "pacientes"}, {"filial", "filiais"},
        {"unidade", "unidades"},   {"posologia", "posologias"}, {"metodo", "métodos"},
        {"taxaentrega", "taxas de entrega"}};
    // What the sales create is measured as the growth of each table, because some tables, such as
    // paciente, already hold rows.
    std::map<std::string, long long> antes;
    const auto contar = [&](const std::string& tabela) {
        return target.query("select count(*) from data." + tabela).first().at(0).asInt();
    };
    // Must run before the engine starts, or the differences taken afterwards would all be zero.
    for (const auto& [tabela, nome] : outrasTabelas) antes[tabela] = contar(tabela);
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << (ui.messages.empty() ? "" : ui.messages.front());
    // Tables that did not grow are left out, so this map can be compared whole with the list on
    // the page. The numbers go through NumeroBr to carry the page's formatting.
    std::map<std::string, std::string> criadasNoDestino;
    for (const auto& [tabela, nome] : outrasTabelas)
        if (const long long n = contar(tabela) - antes[tabela]; n > 0) criadasNoDestino[nome] = NumeroBr(n);
    // at() throws when the name is absent, which fails the test. Pinning these two by value also
    // keeps the later comparison from passing with two empty maps.
    EXPECT_EQ(criadasNoDestino.at("médicos"), "1");
    EXPECT_EQ(criadasNoDestino.at("pacientes"), "1");

    const std::string html = page();
    EXPECT_EQ(test::problemasHtml(html), "");
    const auto areas = test::areasDoRelatorio(html);
    // Stops here on any other count, since the next line indexes the first element.
    ASSERT_EQ(areas.size(), 1u) << html;
    const test::AreaLida& a = areas[0];
    EXPECT_EQ(a.nome, "Migrar Vedas");
    EXPECT_EQ(a.lidas, "3");
    EXPECT_EQ(a.gravadas, "2");
    EXPECT_EQ(a.ignoradas, "1");
    EXPECT_EQ(a.falha, "");
    // Only the skips under the reasons; what is counted in other units stands apart.
    EXPECT_EQ(a.motivos, (std::map<std::string, std::string>{{"número de orçamento inválido", "1"}}));
    // Items and packages come from the material rows of the two written budgets: product 100 twice
    // gives two items, product 300 once gives one package. The material of budget 2.5 is not
    // counted. These figures are in other units, so they do not add up with the sales read.
    EXPECT_EQ(a.outras, (std::map<std::string, std::string>{
                            {"gravadas com o cliente 2 (sem cliente no Solenne)", "1"},
                            {"fórmulas gravadas", "2"},
                            {"itens gravados", "2"},
                            {"embalagens gravadas", "1"},
                        }));
    // The doctor, the patient and what else the sales created to write their formulas.
    const auto criadas = test::criadasDoRelatorio(html);
    // Compares the whole map, so a table that grew without being listed fails here, and so does
    // one listed without having grown.
    EXPECT_EQ(criadas, (std::map<std::string, std::map<std::string, std::string>>{{"Migrar Vedas", criadasNoDestino}}))
        << html;

    // The log agrees, and so does the target.
    const auto entradas = test::entradasDoLog(log.lastBlock());
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].second, "Vendas Encontrados: 3 | Gravados: 2");
    EXPECT_EQ(target.query("select count(*) from data.venda").first().at(0).asInt(), 2);
    // Both sales carry client 2: budget 1 because it names that client, budget 3 because client 99
    // was replaced.
    EXPECT_EQ(target.query("select count(*) from data.venda where codigocliente = 2").first().at(0).asInt(), 2);
    EXPECT_EQ(target.query("select count(*) from data.formulavenda").first().at(0).asInt(), 2);
    EXPECT_EQ(target.query("select count(*) from data.itemformulavenda").first().at(0).asInt(), 2);
    // Rows of budget 1 alone, since product 300 appears in no other budget.
    EXPECT_EQ(target.query("select count(*) from data.embalagemformula").first().at(0).asInt(), 1);
}

// Source products 100, 200, 250 (no description), 300 and 400 (not in the
// target); their synonyms and incompatible pairs; production orders and lots.
const char* const kCorrecoesOrigem =
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (100, 1, 'ALFA NOVO');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (200, 1, 'SEMI');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (250, 1, NULL);"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (300, 1, 'CERA');"
    "INSERT INTO T_PRODUTO (CD_PRODUTO, CD_GRUPO, DS_PRODUTO) VALUES (400, 1, 'SEM DESTINO');"
    "INSERT INTO T_MATERIA_PRIMA_SINONIMO VALUES (11, 100, 'VITAMINA C', 1);"
    "INSERT INTO T_MATERIA_PRIMA_SINONIMO VALUES (41, 400, 'SEM PRODUTO', 1);"
    "INSERT INTO T_MATERIA_PRIMA_SINONIMO VALUES (42, 400, 'OUTRO', 1);"
    // New; the other product missing; already in the target; one the target
    // refuses (a product with itself); of a product missing.
    "INSERT INTO FC03300 VALUES (100, 200, 3);"
    "INSERT INTO FC03300 VALUES (100, 200, 3);"
    "INSERT INTO FC03300 VALUES (100, 400, 3);"
    "INSERT INTO FC03300 VALUES (200, 100, 3);"
    "INSERT INTO FC03300 VALUES (250, 250, 3);"
    "INSERT INTO FC03300 VALUES (400, 100, 3);";

// Product 300 is put in group 9 and product 200 already sits in group 2, so a correction limited
// to group 1 passes both over. The seeded pair 200 with 100 matches one source row, while 100 with
// 200 is still new: the direction of a pair matters. Free quantity is quantity less committed: 10
// - 2 = 8 for lot 1, 5 - 5 = 0 for lot 2.
const char* const kCorrecoesDestino =
    "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto) VALUES"
    " (4, 1, 250, 'SEM DESCRICAO'), (5, 9, 300, 'CERA');"
    "INSERT INTO incompatibilidade VALUES (2, 200, 1, 100);"
    // Lot 1 has free quantity, lot 2 none, lot 3 has but no validity.
    "INSERT INTO lote (loteinterno, codigogrupo, codigoproduto, codigofilial, quantidadelote,"
    " quantidadecomprometidalote, dataentradalote, datavalidadelote, loteemuso) VALUES"
    " (1, 1, 100, 1, 10, 2, '2024-01-01', '2099-01-01', 0), (2, 2, 200, 1, 5, 5, '2024-01-01', '2099-01-01', 0),"
    " (3, 1, 250, 1, 5, 0, '2024-01-01', NULL, 0);"
    // Items: one whose lot holds its quantity already, one that finds lot 1,
    // one that finds none.
    "INSERT INTO ordemproducao VALUES (2024, 1, 1, '2099-12-31');"
    "INSERT INTO itemordemproducao (anoordemproducao, numeroordemproducao, itemordemproducao, codigogrupo,"
    " codigoproduto, loteinterno, quantidadeunidadeestoque, quantidadecomprometidalote) VALUES"
    " (2024, 1, 1, 1, 100, 1, 2, 2), (2024, 1, 2, 1, 100, NULL, 1, NULL), (2024, 1, 3, 2, 200, NULL, 1, NULL);";

// Runs six corrections in one go and compares each area with hand-counted figures. The seeds are
// shared between the corrections, so a row added for one of them can change the counts of another.
TEST_F(RelatorioTest, TheCorrectionsCountWhatTheyPassOver) {
    open(kCorrecoesDestino, kCorrecoesOrigem);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* o : {"cb_Grupo", "cb_Cliente", "cb_Lote"}) options.setChecked(o, false);
    for (const char* o : {"cb_DescricaoProduto", "cb_descricaorotulo", "cb_incompatibilidade", "cb_AcertaSinonimo",
                          "cb_DefineLoteOrdem", "cb_LoteUso"})
        options.setChecked(o, true);
    // Limits the product descriptions to group 1. Of the five source products, 100 is written, 200
    // and 300 are outside the group, 250 has no description and 400 is not in the target.
    options.setText("Ed_CodigoGrupoDescricaoProduto", "1");
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << (ui.messages.empty() ? "" : ui.messages.front());

    const std::string html = page();
    EXPECT_EQ(test::problemasHtml(html), "");
    // log is nullptr where the page's title differs from the log's name, because a lookup by that
    // title would find nothing.
    struct Esperado {
        const char* nome;
        const char* lidas;
        const char* gravadas;
        const char* ignoradas;
        std::map<std::string, std::string> motivos;
        std::map<std::string, std::string> outras;
        const char* log;
    };
    // Read, written and skipped do not add up for the synonyms: the 5 read are products, while the
    // 1 written and 2 skipped are synonyms. For the pairs, six rows lie in the source but five
    // count as read, as product 400 is passed over whole and noted apart. For the order items, the
    // one that finds no lot counts as written and is noted as well.
    const Esperado esperados[] = {
        // Two corrections log under one name: their options tell them apart.
        {"Acertar Descricao Produto (Descricao Produto)", "5", "1", "4",
         {{"fora do grupo escolhido", "2"}, {"descrição de rótulo vazia na origem", "1"}, {"sem produto no Solenne", "1"}},
         {},
         nullptr},
        {"Migrar Incompatibilidades", "5", "1", "4",
         {{"produto incompatível não está no Solenne", "1"},
          {"par já existe no Solenne", "1"},
          {"par repetido na origem", "1"},
          {"recusado pelo Solenne", "1"}},
         {{"produtos que não estão no Solenne", "1"}},
         "Encontrados: 5 | Gravados: 5"},
        {"Acerta Sinonimos", "5", "1", "2", {{"sem produto no Solenne", "2"}}, {}, "Produtos Encontrados: 5 | Gravados: 1"},
        // Items throughout: three read, two written, one skipped.
        {"Seta Lote em Ordem", "3", "2", "1", {{"item já tem o lote com sua quantidade", "1"}},
         {{"itens sem lote disponível", "1"}}, "Lotes Encontrados: 1 | Gravados: 3"},
        {"Seta Lote em Uso", "3", "1", "2",
         {{"sem lote com quantidade livre", "1"}, {"lotes livres sem data de validade ou de entrada", "1"}},
         {},
         "Lotes Encontrados: 3 | Gravados: 1"},
    };
    // Six options, six areas. The table above covers five of them; the label correction is checked
    // by its title alone.
    const auto areas = test::areasDoRelatorio(html);
    ASSERT_EQ(areas.size(), 6u) << html;
    // Both label and description corrections log as "Acertar Descricao Produto".
    std::set<std::string> titulos;
    // insert() reports false in second when the title is already in the set, which catches two
    // areas shown under one title.
    for (const auto& a : areas) EXPECT_TRUE(titulos.insert(a.nome).second) << a.nome;
    EXPECT_TRUE(titulos.count("Acertar Descricao Produto (Descricao Rotulo)")) << html;
    const auto entradas = test::entradasDoLog(log.lastBlock());
    // The two description corrections share a log name, so the map keeps one entry for both. No
    // expectation reads that entry.
    const std::map<std::string, std::string> textos(entradas.begin(), entradas.end());
    for (const Esperado& e : esperados) {
        SCOPED_TRACE(e.nome);
        const test::AreaLida* a = area(areas, e.nome);
        if (!a) continue;
        EXPECT_EQ(a->lidas, e.lidas);
        EXPECT_EQ(a->gravadas, e.gravadas);
        EXPECT_EQ(a->ignoradas, e.ignoradas);
        EXPECT_EQ(a->motivos, e.motivos);
        EXPECT_EQ(a->outras, e.outras);
        EXPECT_EQ(a->falha, "");
        // Falls back to a visible text when the log has no such entry, because at() would throw
        // and end the test before the other areas were checked.
        if (e.log) EXPECT_EQ(textos.count(e.nome) ? textos.at(e.nome) : "<none>", e.log);
    }
    // What the page calls written is in the target.
    EXPECT_EQ(target.query("select descricaoproduto from data.produto where codigoproduto = 100").first().at(0).asText(),
              "ALFA NOVO");
    // One pair was seeded and one written. The repeated pair and product 250 with itself left no
    // row.
    EXPECT_EQ(target.query("select count(*) from data.incompatibilidade").first().at(0).asInt(), 2);
    EXPECT_EQ(target.query("select count(*) from data.sinonimo").first().at(0).asInt(), 1);
    // Lot 1 is the one with free quantity and a validity date. Lot 2 has nothing free, and lot 3
    // has 5 free but no validity.
    EXPECT_EQ(target.query("select loteinterno from data.lote where loteemuso = 1").first().at(0).asInt(), 1);
}

// The two seeded groups satisfy the constraint, so adding it succeeds, and source group 3,
// REVENDA, is the row that breaks it. In the SQL a quote inside a quoted identifier is doubled, so
// the server knows the name as nada <b>&amp; "aspas".
TEST_F(RelatorioTest, AFailureShowsTheServersMessageEscaped) {
    // A constraint whose name holds the characters a page must escape.
    open("ALTER TABLE grupo ADD CONSTRAINT \"nada <b>&amp; \"\"aspas\"\"\" CHECK (descricaogrupo <> 'REVENDA');");
    ASSERT_FALSE(HasFatalFailure());
    options.setChecked("cb_Cliente", false);
    options.setChecked("cb_Lote", false);
    EXPECT_EQ(engine.btnIniciarClick(options), 1);

    const std::string html = page();
    EXPECT_EQ(test::problemasHtml(html), "");
    // The tag could reach the page from the constraint name, so finding it raw would mean that the
    // server's message was inserted unescaped.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    const auto areas = test::areasDoRelatorio(html);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].nome, "Migrar Grupo");  // the failure's log name
    EXPECT_EQ(areas[0].classe, "falha");
    // falha is read as the page's source text, entities included. The name already holds the five
    // characters &amp; and its ampersand is escaped like any other, hence &amp;amp;.
    EXPECT_NE(areas[0].falha.find("nada &lt;b&gt;&amp;amp; &quot;aspas&quot;"), std::string::npos) << areas[0].falha;
    // It failed before its count reached the log: the rows it had found are
    // those its progress showed.
    EXPECT_EQ(areas[0].lidas, "3");
}

// A second run skips every group: it wrote none, whatever its log says.
TEST_F(RelatorioTest, ASecondRunThatOnlySkipsWroteNothing) {
    open();
    ASSERT_FALSE(HasFatalFailure());
    options.setChecked("cb_Cliente", false);
    options.setChecked("cb_Lote", false);
    // Copied before the first run, so the second starts from the same ticks whatever the first
    // does to the object it is given.
    Options segunda = options;
    EXPECT_EQ(engine.btnIniciarClick(options), 0);
    const long long grupos = target.query("select count(*) from data.grupo").first().at(0).asInt();
    // With the fixed clock both runs use one file name. Removing the first page makes sure that
    // the one read below was written by the second run.
    std::filesystem::remove(engine.relatorio());
    EXPECT_EQ(engine.btnIniciarClick(segunda), 0);
    EXPECT_EQ(target.query("select count(*) from data.grupo").first().at(0).asInt(), grupos);
    const auto areas = test::areasDoRelatorio(page());
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].gravadas, "0");
    // Compares the two figures with each other, so it holds for whatever number of groups the
    // source has.
    EXPECT_EQ(areas[0].ignoradas, areas[0].lidas);
    EXPECT_EQ(test::entradasDoLog(log.lastBlock()).at(0).second, "Grupos Encontrados: 3 | Gravados: 3");
}

// Clients sent before the refused one stay, those sent after it do not:
// the page counts what stayed, not what was sent.
TEST_F(RelatorioTest, AFailedAreaCountsWhatStayed) {
    // Seven clients are in the source and 2 and 3 are already in the target, which leaves 1, 4, 5,
    // 6 and 7 to send, with 5 refused. The seeded BRUNO and CARLA satisfy the constraint, or
    // adding it would fail.
    open("ALTER TABLE cliente ADD CONSTRAINT sem_falha CHECK (nomecliente <> 'FALHA');",
         "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (4, 'DAVI');"
         "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (5, 'FALHA');"
         "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (6, 'EVA');"
         "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (7, 'FABIO');");
    ASSERT_FALSE(HasFatalFailure());
    options.setChecked("cb_Grupo", false);
    options.setChecked("cb_Lote", false);
    const long long antes = target.query("select count(*) from data.cliente").first().at(0).asInt();
    // A lower bound, because the patients area runs under the same option and this test does not
    // pin how it ends.
    EXPECT_GE(engine.btnIniciarClick(options), 1);
    // Taken from the target itself, so the page is held against what the server kept rather than
    // against a number fixed here.
    const long long ficaram = target.query("select count(*) from data.cliente").first().at(0).asInt() - antes;
    const auto areas = test::areasDoRelatorio(page());
    const test::AreaLida* a = area(areas, "Migrar Clientes");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->classe, "falha");
    EXPECT_EQ(a->gravadas, std::to_string(ficaram));
    EXPECT_LT(ficaram, 5);  // five were sent
    EXPECT_EQ(a->lidas, "7");
}

// Which source and target, the options and the page's texts; never a password.
TEST_F(RelatorioTest, TheHeaderSaysWhereAndWithWhat) {
    open();
    ASSERT_FALSE(HasFatalFailure());
    options.setChecked("cb_Cliente", false);
    // open() has already connected source to the test's database. These settings are handed over
    // for the header, and their last field is the password that must not show up on the page.
    ConnectionSettings origem{"origem.loja", 3050, "/dados/LOJA.FDB", "SYSDBA", "segredo-da-origem"};
    engine.setOrigem(origem);
    EXPECT_EQ(engine.btnIniciarClick(options), 0);
    const std::string html = page();
    EXPECT_EQ(test::problemasHtml(html), "");
    const auto cabecalho = test::cabecalhoDoRelatorio(html);
    EXPECT_EQ(cabecalho.at("origem"), "origem.loja:3050 / /dados/LOJA.FDB");
    const ConnectionSettings& destino = target.settings();
    // The port is left out together with its colon when it is not above zero, and the page has to
    // follow the same form.
    EXPECT_EQ(cabecalho.at("destino"),
              destino.host + (destino.port > 0 ? ":" + std::to_string(destino.port) : "") + " / " + destino.database);
    // The ticked options appear without their cb_ prefix. Cliente is gone because it was unticked
    // above.
    EXPECT_EQ(cabecalho.at("opcoes"), "Grupo, Lote");
    EXPECT_NE(cabecalho.at("parametros").find("Fornecedor Interno: 3"), std::string::npos) << cabecalho.at("parametros");
    EXPECT_NE(cabecalho.at("parametros").find("Filial Solenne:"), std::string::npos) << cabecalho.at("parametros");
    EXPECT_EQ(html.find("segredo-da-origem"), std::string::npos);
    // Searching for an empty string finds it at position 0, so without the guard a target that has
    // no password would fail this check.
    if (!destino.password.empty()) EXPECT_EQ(html.find(destino.password), std::string::npos);
}

// Fills a record by hand and renders it, which allows figures large enough for thousands
// separators and an interrupted area without running a migration.
TEST(Relatorio, PageOfARecordWithoutAServer) {
    RegistroExecucao r;
    r.inicio = "01/02/2025 08:00:00";
    r.fim = "01/02/2025 08:00:03";
    // The number is how many log lines stood there before the area opened: 0 for this one and 3
    // for the next. The area's name and closing text are then taken from the lines after that
    // point.
    r.abrirArea("Venda", 0);
    r.ignorada("número de orçamento inválido", 1234);
    r.ignorada("sem cliente no Solenne");
    // Without a count a call adds one, and a repeated reason adds to its earlier figure: 1234 + 1
    // = 1235. With the other reason that makes 1236 skipped, and with the 1000000 written, 1001236
    // read.
    r.ignorada("número de orçamento inválido");
    r.gravada(1000000);
    r.fecharArea({"Funcionalidade: Migrar Venda", "Vendas Encontradas: 1001236 | Gravadas: 1000000", ""});
    r.abrirArea("Lote", 3);
    // The whole log is passed again, with the first area's three lines still at its head. The area
    // opened at 3 must skip them, or it would be named Migrar Venda.
    r.fecharArea({"Funcionalidade: Migrar Venda", "Vendas Encontradas: 1001236 | Gravadas: 1000000", "",
                  "Funcionalidade: Migrar Lote", "Interrompido pelo usuário", ""});
    const std::string html = RelatorioHtml(r);
    EXPECT_EQ(test::problemasHtml(html), "");
    const auto areas = test::areasDoRelatorio(html);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].nome, "Migrar Venda");
    EXPECT_EQ(areas[0].lidas, "1.001.236");
    EXPECT_EQ(areas[0].gravadas, "1.000.000");
    EXPECT_EQ(areas[0].ignoradas, "1.236");
    EXPECT_EQ(areas[0].motivos.at("número de orçamento inválido"), "1.235");
    EXPECT_EQ(areas[1].nome, "Migrar Lote");
    // The interruption text stands where the figures would be, which sets this class apart from
    // "falha" and also becomes the text shown as the failure.
    EXPECT_EQ(areas[1].classe, "interrompida");
    EXPECT_EQ(areas[1].falha, "Interrompido pelo usuário");

    EXPECT_EQ(NomeRelatorio("21/12/2024", "14:05:09"), "RelatorioMigracao-20241221-140509.html");
    EXPECT_EQ(DecimalBr(1234.567, 2), "1.234,57");
    EXPECT_EQ(DecimalBr(0.05, 1), "0,1");
    // The ampersands brought in by the entities are not escaped again, so < becomes &lt; and not
    // &amp;lt;.
    EXPECT_EQ(EscaparHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

}  // namespace
