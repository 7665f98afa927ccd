#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rd;

namespace {

// The groups the formula areas check before they read anything.
const char* const kGruposFormulas =
    "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES"
    " (1, 'MATERIA PRIMA', 0), (3, 'BASE EXCIPIENTE', 0), (6, 'SEMI ACABADO', 1);";

class FalhaOrigemTest : public test::MigrationTest<> {
protected:
    FalhaOrigemTest() : MigrationTest("falha_origem", 0) {}
};

}  // namespace

// A source statement that fails as the area opens it (here its table is
// gone) ends the area through its own path, as a failure further on does:
// its own message and log name, not the run's catch-all.
TEST_F(FalhaOrigemTest, ASourceStatementFailingAsTheAreaBeginsTakesTheAreasOwnPath) {
    struct Caso {
        const char* tabela;
        void (*migrar)(Context&);
        const char* mensagem;
        const char* nomeLog;
    };
    for (const Caso& c : std::vector<Caso>{
             {"T_FORNECEDOR", MigrarFornecedores, "ERRO AO MIGRAR FORNECEDOR: ", "Migrar Fornecedor"},
             {"T_CLIENTE", MigrarClientes, "Erro ao importar clientes!\r", "Migrar Clientes"},
             {"T_PACIENTE", MigrarPacientes, "Erro ao importar pacientes!\r", "Migrar Pacientes"},
             {"T_FORMULA", MigrarFormulasPadrao, "Erro ao importar formula padrao!\r", "Migrar Formula Padrao"},
             {"T_PRODUTO_FORMULA", MigrarFormulasPadraoOficinais, "Erro ao importar formula padrao oficinal!\r",
              "Migrar Formula Padrao Oficinal"},
             {"T_PRODUTO_CONJUGADO", MigrarFormulasPadraoConjugadas, "Erro ao importar formula padrao oficinal!\r",
              "Migrar Formula Padrao Oficinal"},
         }) {
        SCOPED_TRACE(c.tabela);
        openThenAddRows("", kGruposFormulas);
        source.executeImmediate(std::string("DROP TABLE ") + c.tabela);
        ui.messages.clear();
        EXPECT_NO_THROW(c.migrar(ctx));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].rfind(c.mensagem, 0), 0u) << ui.messages[0];
        EXPECT_NE(ui.messages[0].find(c.tabela), std::string::npos) << ui.messages[0];
        EXPECT_EQ(block(), (std::vector<std::string>{std::string("Funcionalidade: ") + c.nomeLog, "Erro ao executar", ""}));
        EXPECT_EQ(ctx.failures, 1);
        EXPECT_FALSE(ui.bannerShown);
        EXPECT_TRUE(target.autoCommit());
        ctx.failures = 0;
        close();
    }
}
