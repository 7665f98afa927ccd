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

using namespace rd;

namespace {

// Source rows of each kind of skip the built areas know: a group already in
// the target (2), a client already there (2), patients without a client (11)
// or already there (12), lots of a product missing from the target (999)
// and of a controlled one (101).
const char* const kOrigem =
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

// Runs the whole engine against fresh source and target databases, with a scripted UI answering
// the questions and a log whose clock stands still, so that the report's name and start time can
// be compared as fixed text. open() must come before the run, and page() needs a finished run,
// since it reads the file the engine names.
class RelatorioTest : public ::testing::Test {
protected:
    // targetExtra is SQL run once the target rows are in, so a test can change the schema with
    // data already there. The ASSERT below returns from this helper alone, not from the test,
    // which is why callers check HasFatalFailure() next.
    void open(const std::string& targetExtra = "") {
        source.connect(test::freshSourceDatabase(kOrigem));
        target.connect(test::freshTargetDatabase());
        ui.answers = {true};  // the first clean-up
        ASSERT_TRUE(MigrationControl(target, ui).PrepararBancoDestino());
        // The search_path lets the unqualified table names in kDestino and targetExtra resolve to
        // the data schema, the one the tests query afterwards.
        target.exec(std::string("SET search_path = data; ") + kDestino + targetExtra);
        // Drops what the preparation showed, so that a message found later comes from the run
        // itself.
        ui.messages.clear();
        // Three options lead to four areas in the first test's report, since one option can run
        // more than one area.
        for (const char* o : {"cb_Grupo", "cb_Cliente", "cb_Lote"}) options.setChecked(o, true);
        options.setText("ed_FornecedorInterno", "3");
    }
    std::string page() { return test::readFile(engine.relatorio()); }
    // The pointer leads into the caller's vector and holds while that vector lives unchanged. A
    // missing name records a failure but does not end the test, so the caller must handle null.
    const test::AreaLida* area(const std::vector<test::AreaLida>& areas, const std::string& nome) {
        for (const auto& a : areas)
            if (a.nome == nome) return &a;
        ADD_FAILURE() << "no area " << nome;
        return nullptr;
    }

    // Declaration order matters here: log builds its path from dir, and engine is constructed from
    // target, source, ui and log, so each must already exist.
    std::string dir = test::tempDir("relatorio");
    TargetConnection target;
    SourceConnection source;
    test::ScriptedUI ui;
    // The clock is a function returning date and time as text; a constant pair makes the report's
    // name predictable.
    MigrationLog log{dir + "/InfoMigracao.log",
                     [] { return std::make_pair(std::string("21/12/2024"), std::string("14:05:09")); }};
    Options options = Options::defaults();
    Engine engine{target, source, ui, log};
};

TEST_F(RelatorioTest, EachKindOfSkipIsCountedAndTheFiguresAgreeWithTheLog) {
    open();
    ASSERT_FALSE(HasFatalFailure());
    // The click returns 0 when no area fails; the next test gets 1 for its one failed area. The
    // first UI message, if there is one, explains a mismatch.
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << (ui.messages.empty() ? "" : ui.messages.front());

    // The report sits in the log's directory, and its name comes from the fixed clock: 21/12/2024
    // 14:05:09 gives 20241221-140509.
    EXPECT_EQ(engine.relatorio(), dir + "/RelatorioMigracao-20241221-140509.html");
    const std::string html = page();
    EXPECT_EQ(test::problemasHtml(html), "");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("Início: 21/12/2024 14:05:09"), std::string::npos);

    // The figures are text because they are compared as the page prints them, separators included.
    struct Esperado {
        const char* nome;
        const char* lidas;
        const char* gravadas;
        const char* ignoradas;
        std::map<std::string, std::string> motivos;
    };
    // In each area the rows read equal the written plus the skipped. For patients, 10 and 13 are
    // written, 11 points to client 99, which neither side has, and 12 is already there: 4 = 2 + 2.
    // Patient 10 belongs to client 1, which this same run writes, so clients have to be migrated
    // before patients. For lots, A1, A2 and SEMI are written.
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
        if (!a) continue;
        EXPECT_EQ(a->lidas, e.lidas) << e.nome;
        EXPECT_EQ(a->gravadas, e.gravadas) << e.nome;
        EXPECT_EQ(a->ignoradas, e.ignoradas) << e.nome;
        EXPECT_EQ(a->motivos, e.motivos) << e.nome;
        EXPECT_EQ(a->falha, "") << e.nome;
    }
    // The clients the run wrote are those the page says.
    EXPECT_EQ(target.query("select count(*) from data.cliente").first().at(0).asInt(), 3);
    // Patient 12 was there before and the run adds 10 and 13, which makes 3. No lot was seeded, so
    // the 3 lots below are the ones written.
    EXPECT_EQ(target.query("select count(*) from data.paciente").first().at(0).asInt(), 3);
    EXPECT_EQ(target.query("select count(*) from data.lote").first().at(0).asInt(), 3);

    // The log's own figures: found rows are the rows read; the lots count the
    // rows written, the others every row they walked.
    const auto entradas = test::entradasDoLog(log.lastBlock());
    ASSERT_EQ(entradas.size(), 4u);
    const std::map<std::string, std::string> textos(entradas.begin(), entradas.end());
    EXPECT_EQ(textos.at("Migrar Grupos"), "Grupos Encontrados: 3 | Gravados: 3");
    EXPECT_EQ(textos.at("Migrar Clientes"), "Clientes Encontrados: 3 | Gravados: 3");
    EXPECT_EQ(textos.at("Migrar Pacientes"), "Pacientes Encontrados: 4 | Gravados: 4");
    EXPECT_EQ(textos.at("Migrar Lote"), "Lotes Encontrados: 5 | Gravados: 3");
    for (const auto& [nome, texto] : entradas)
        EXPECT_NE(html.find("Log: " + texto), std::string::npos) << nome;
}

// Source group 3, REVENDA, breaks the added constraint, while the two groups already in the target
// satisfy it, so the ALTER succeeds and the migration is what fails.
TEST_F(RelatorioTest, AFailureShowsTheServersMessageEscaped) {
    // A constraint whose name holds the characters a page must escape.
    open("ALTER TABLE grupo ADD CONSTRAINT \"nada <b>&amp; \"\"aspas\"\"\" CHECK (descricaogrupo <> 'REVENDA');");
    ASSERT_FALSE(HasFatalFailure());
    options.setChecked("cb_Cliente", false);
    options.setChecked("cb_Lote", false);
    EXPECT_EQ(engine.btnIniciarClick(options), 1);

    const std::string html = page();
    EXPECT_EQ(test::problemasHtml(html), "");
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    const auto areas = test::areasDoRelatorio(html);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].nome, "Migrar Grupo");  // the failure's log name
    EXPECT_EQ(areas[0].classe, "falha");
    // The ampersand is escaped even where the name already looks like an entity, so its &amp;
    // shows up as &amp;amp; and a browser displays the name exactly as the server sent it.
    EXPECT_NE(areas[0].falha.find("nada &lt;b&gt;&amp;amp; &quot;aspas&quot;"), std::string::npos) << areas[0].falha;
    EXPECT_EQ(areas[0].lidas, "—");  // the area failed before its count reached the log
}

TEST(Relatorio, PageOfARecordWithoutAServer) {
    RegistroExecucao r;
    r.inicio = "01/02/2025 08:00:00";
    r.fim = "01/02/2025 08:00:03";
    // The number matches the count of log lines present when the area opens: 0 here, 3 for the
    // next area. fecharArea receives the whole log each time, so this is what separates one area's
    // lines from those before.
    r.abrirArea("Venda", 0);
    // The second argument is how many rows were skipped, and leaving it out counts one. Equal
    // reasons add up: 1234 + 1 = 1235, and the missing client brings the area to 1236.
    r.ignorada("número de orçamento inválido", 1234);
    r.ignorada("sem cliente no Solenne");
    r.ignorada("número de orçamento inválido");
    r.gravada(1000000);
    r.fecharArea({"Funcionalidade: Migrar Venda", "Vendas Encontradas: 1001236 | Gravadas: 1000000", ""});
    r.abrirArea("Lote", 3);
    r.fecharArea({"Funcionalidade: Migrar Venda", "Vendas Encontradas: 1001236 | Gravadas: 1000000", "",
                  "Funcionalidade: Migrar Lote", "Interrompido pelo usuário", ""});
    const std::string html = RelatorioHtml(r);
    EXPECT_EQ(test::problemasHtml(html), "");
    const auto areas = test::areasDoRelatorio(html);
    ASSERT_EQ(areas.size(), 2u);
    // The heading is the name in the log line, not the "Venda" given to abrirArea.
    EXPECT_EQ(areas[0].nome, "Migrar Venda");
    EXPECT_EQ(areas[0].lidas, "1.001.236");
    EXPECT_EQ(areas[0].gravadas, "1.000.000");
    EXPECT_EQ(areas[0].ignoradas, "1.236");
    EXPECT_EQ(areas[0].motivos.at("número de orçamento inválido"), "1.235");
    EXPECT_EQ(areas[1].nome, "Migrar Lote");
    // An area whose log text says the user interrupted it gets a class of its own instead of
    // "falha", though the text is still read from the same field.
    EXPECT_EQ(areas[1].classe, "interrompida");
    EXPECT_EQ(areas[1].falha, "Interrompido pelo usuário");

    // Year first makes the names sort by date, and dropping slashes and colons keeps them valid as
    // file names.
    EXPECT_EQ(NomeRelatorio("21/12/2024", "14:05:09"), "RelatorioMigracao-20241221-140509.html");
    EXPECT_EQ(DecimalBr(1234.567, 2), "1.234,57");
    EXPECT_EQ(DecimalBr(0.05, 1), "0,1");
    // An ampersand must not be escaped again after the other characters are replaced, or &lt;
    // would turn into &amp;lt;.
    EXPECT_EQ(EscaparHtml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

}  // namespace
