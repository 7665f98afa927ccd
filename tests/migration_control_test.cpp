/*
 * Exercises the preparation of the target database, the clean-up texts and the check that lets an
 * option run, the database cases against a real server. Those cases call open first, build a
 * MigrationControl over the connection and a scripted UI, and queue answers before the call that
 * asks; a question with no queued answer counts as No. Preparation creates the control tables,
 * which the check consults once its switch is on. Effects are read back over the same connection.
 */
#include "data/MigrationControl.h"
#include "data/TargetConnection.h"
#include "harness/ScriptedUI.h"
#include "harness/TestServers.h"

#include <gtest/gtest.h>

using namespace rd;

namespace {

// A target holding data in every area the first clean-up empties.
const char* const kFilledTarget = R"(
INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'G', 0);
INSERT INTO fornecedor (codigofornecedor) VALUES (5);
INSERT INTO produto (idproduto, codigoproduto, codigogrupo) VALUES (9, 9, 1);
INSERT INTO medico (codigomedico) VALUES (3);
INSERT INTO cliente (codigocliente) VALUES (4);
INSERT INTO venda (numerovenda) VALUES (8);
INSERT INTO formulavenda (numerovenda, numeroformula) VALUES (8, 1);
INSERT INTO embalagemformula (numerovenda, numeroformula, sequenciaembalagemformula) VALUES (8, 1, 1);
INSERT INTO formulapadrao (idformulapadrao) VALUES (2);
INSERT INTO lote (loteinterno) VALUES (6);
SELECT setval('proximo_fornecedor', 50);
SELECT setval('proximo_grupo', 40);
)";

class MigrationControlTest : public ::testing::Test {
protected:
    // extra is SQL for the new database; its rows are there before the control is built, which
    // lets a case see what the preparation does to existing data.
    void open(const std::string& extra = "") {
        settings = test::freshTargetDatabase(extra);
        db.connect(settings);
    }
    long long scalar(const std::string& sql) { return db.query(sql).first().at(0).asInt(); }
    // pg_class holds names as PostgreSQL stores them, so a table created without quotes is looked
    // up in lower case.
    bool tableExists(const std::string& name) {
        return scalar("select count(*) from pg_class where relname = '" + name + "'") > 0;
    }

    ConnectionSettings settings;
    TargetConnection db;
    test::ScriptedUI ui;
};

}  // namespace

TEST_F(MigrationControlTest, FreshTargetAfterYesIsSeededAndCleaned) {
    open(kFilledTarget);
    ui.answers = {true};
    MigrationControl control(db, ui);
    ASSERT_TRUE(control.PrepararBancoDestino());

    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0].rfind("É necessário limpar alguns dados da base para posteriormente efetuar a migração de dados! \r", 0), 0u);
    EXPECT_NE(ui.questions[0].find("\r\rGrupos\rFornecedores \rProdutos \rMédicos \rClientes \rVendas \rFórmula Padrão \rLotes"), std::string::npos);
    EXPECT_EQ(scalar("select count(*) from controlemigracao"), 20);
    EXPECT_EQ(scalar("select count(*) from controlemigracaodependencia"), 38);
    EXPECT_EQ(scalar("select sequencia from controlemigracao where codigo = 19"), 18);
    EXPECT_EQ(scalar("select count(*) from controlemigracao where importado or not re_importa"), 0);
    EXPECT_EQ(scalar("select count(*) from unidade where siglaunidade in ('un','%','ovl','cap')"), 4);
    for (const char* t : {"fornecedor", "produto", "medico", "cliente", "venda", "formulavenda", "embalagemformula",
                          "formulapadrao", "lote"})
        EXPECT_EQ(scalar(std::string("select count(*) from ") + t), 0) << t;
    EXPECT_EQ(scalar("select count(*) from grupo"), 1);  // groups stay
    // Had the sequence kept its 50, this would give 51; 1 shows that the clean-up restarted it.
    // The group sequence below was set to 40 and left alone, so it goes on with 41.
    EXPECT_EQ(scalar("select nextval('proximo_fornecedor')"), 1);
    EXPECT_EQ(scalar("select nextval('proximo_grupo')"), 41);
    EXPECT_EQ(scalar("select count(*) from dadosbanco where nometabela = 'grupo' and nomecoluna = 'setorfc'"), 0);
    EXPECT_FALSE(ui.bannerShown);

    // A second press: no question, no clean-up, no duplicated units.
    db.exec("insert into data.fornecedor (codigofornecedor) values (5)");
    ASSERT_TRUE(control.PrepararBancoDestino());
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(scalar("select count(*) from fornecedor"), 1);
    EXPECT_EQ(scalar("select count(*) from unidade"), 4);
}

TEST_F(MigrationControlTest, NoToTheCleanUpCreatesAndDeletesNothing) {
    open(kFilledTarget + std::string("INSERT INTO unidade VALUES ('un', 'Minha unidade', 0);"));
    MigrationControl control(db, ui);
    EXPECT_FALSE(control.PrepararBancoDestino());
    EXPECT_FALSE(tableExists("controlemigracao"));
    EXPECT_FALSE(tableExists("controlemigracaodependencia"));
    // One supplier and one lot were seeded, and deletes can only lower the sum, so 2 means both
    // rows are still there.
    EXPECT_EQ(scalar("select count(*) from fornecedor") + scalar("select count(*) from lote"), 2);
    EXPECT_EQ(db.query("select descricaounidade from unidade where siglaunidade = 'un'").first().at(0).asText(), "Minha unidade");
    // Units are seeded even after No: the existing 'un', which keeps its description, and the
    // three missing ones make 4.
    EXPECT_EQ(scalar("select count(*) from unidade"), 4);
    // The question comes again at the next press.
    ui.answers = {true};
    EXPECT_TRUE(control.PrepararBancoDestino());
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_TRUE(tableExists("controlemigracao"));
}

// A clean-up that fails half-way leaves no control tables behind, so the
// next press tries the whole preparation again.
TEST_F(MigrationControlTest, FailedCleanUpLeavesNoControlTables) {
    // guarda refers to lot 6 by a foreign key without cascade, so deleting from lote fails while
    // that row exists.
    open(std::string(kFilledTarget) +
         "CREATE TABLE guarda (lote integer REFERENCES lote (loteinterno)); INSERT INTO guarda VALUES (6);");
    ui.answers = {true};
    MigrationControl control(db, ui);
    EXPECT_ANY_THROW(control.PrepararBancoDestino());
    // The failure must not leave auto-commit off, or later statements on this connection would
    // wait for a commit.
    EXPECT_TRUE(db.autoCommit());
    EXPECT_FALSE(tableExists("controlemigracao"));
    // The supplier survives a clean-up that failed on the lots, so a failure keeps no partial
    // deletes.
    EXPECT_EQ(scalar("select count(*) from fornecedor"), 1);
    EXPECT_FALSE(ui.bannerShown);
}

TEST_F(MigrationControlTest, CleanupTextsKeepTheirOrder) {
    EXPECT_EQ(MigrationControl::cleanupText(7), "DELETE FROM LOTE;ALTER SEQUENCE PROXIMO_LOTE RESTART WITH 1;");
    // Code 21 has nothing to clear, yet its text is still a statement that can be executed.
    EXPECT_EQ(MigrationControl::cleanupText(21), "SELECT 1");
    const std::string vendas = MigrationControl::cleanupText(11);
    // Packages carry the sale and formula numbers of their formula, so they go first. find is
    // case-sensitive, and both names are spelled here as the text has them.
    EXPECT_LT(vendas.find("EMBALAGEMFORMULA"), vendas.find("formulavenda"));
    EXPECT_NE(MigrationControl::cleanupText(4).find("EMBALAGEMFORMULA"), std::string::npos);
    EXPECT_NE(MigrationControl::cleanupText(5).find("EMBALAGEMFORMULA"), std::string::npos);
}

TEST_F(MigrationControlTest, ValidationWithDependenciesAndReimport) {
    // This group outlives the preparation, so the later drop from 1 to 0 comes from the re-import
    // alone.
    open("INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'G', 0);");
    ui.answers = {true};
    MigrationControl control(db, ui);
    ASSERT_TRUE(control.PrepararBancoDestino());
    ui.messages.clear();

    // Switch off: every option runs, nothing is consulted.
    EXPECT_TRUE(control.ValidarFuncionalidade(3, "Importar Produto", false));
    EXPECT_TRUE(ui.messages.empty());

    // Products need groups and suppliers.
    EXPECT_FALSE(control.ValidarFuncionalidade(3, "Importar Produto", true));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "A funcionalidade não pode ser migrada pois depende de outras funcionalidades ainda não processadas");
    // Codes 2 and 12 are groups and suppliers; with both marked, the same call for products
    // passes.
    control.MarcarImportado(2);
    control.MarcarImportado(12);
    EXPECT_TRUE(control.ValidarFuncionalidade(3, "Importar Produto", true));

    // Already imported groups: the question names the option; Yes clears and restarts.
    ui.progressVisible = true;
    // Answers are used in order: No for the first call, Yes for the second.
    ui.answers = {false, true};
    EXPECT_FALSE(control.ValidarFuncionalidade(2, "Importar Grupo", true));
    EXPECT_EQ(ui.questions.back(), "Funcionalidade 'Importar Grupo' já foi importada. Deseja refazer o processo?");
    // No leaves the progress display hidden and the group in place; Yes brings the display back
    // and deletes the group.
    EXPECT_FALSE(ui.progressVisible);
    EXPECT_EQ(scalar("select count(*) from grupo"), 1);
    EXPECT_TRUE(control.ValidarFuncionalidade(2, "Importar Grupo", true));
    EXPECT_TRUE(ui.progressVisible);
    EXPECT_EQ(scalar("select count(*) from grupo"), 0);
    EXPECT_TRUE(control.FuncionalidadeImportada(2));  // the flag stays

    // Without re-import permission: a message and no run.
    db.exec("update data.controlemigracao set re_importa = false where codigo = 12");
    EXPECT_FALSE(control.ValidarFuncionalidade(12, "Importar Fornecedor", true));
    EXPECT_EQ(ui.messages.back(), "Funcionalidade 'Importar Fornecedor' já foi importada!");

    // Codes without a control row are never imported.
    control.MarcarImportado(21);
    // Marking code 21 changed nothing, since there is no row to hold the flag. The check below
    // still passes with its switch on: no import is recorded and no dependency holds it back.
    EXPECT_FALSE(control.FuncionalidadeImportada(21));
    EXPECT_FALSE(control.PermiteReimportar(21));
    EXPECT_TRUE(control.ValidarFuncionalidade(21, "Importar Forma Farmaceutica", true));
    EXPECT_FALSE(ui.bannerShown);
}
