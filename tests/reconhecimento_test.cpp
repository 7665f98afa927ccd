// What a run again recognises: the source database's identity, and the
// records of the units written, answered only while their rows are there.
#include "harness/MigrationTest.h"
#include "data/MigrationControl.h"
#include "migration/engine/IdentidadeOrigem.h"
#include "migration/engine/Migrations.h"
#include "migration/engine/Reconhecimento.h"

#include <gtest/gtest.h>

#include <string>

using namespace rd;

namespace {

TEST(IdentidadeOrigem, TheSameSourceWhenNoFirstRowBothKnowDiffers) {
    struct Caso {
        const char* guardada;
        const char* atual;
        bool mesma;
    } casos[] = {
        {"c=a;p=b;m=;f=;o=d", "c=a;p=b;m=;f=;o=d", true},
        // The shop took its first doctor and supplier since.
        {"c=a;p=b;m=;f=;o=d", "c=a;p=b;m=x;f=y;o=d", true},
        // Another shop from the same empty file: other first rows.
        {"c=a;p=b;m=;f=;o=d", "c=q;p=r;m=;f=;o=s", false},
        {"c=a;p=b;m=;f=;o=d", "c=a;p=b;m=;f=;o=z", false},
        // Nothing in common to tell by.
        {"c=a;p=;m=;f=;o=", "c=;p=b;m=;f=;o=", false},
        // Both still empty: nothing written could tell them apart.
        {"c=;p=;m=;f=;o=", "c=;p=;m=;f=;o=", true},
    };
    for (const Caso& c : casos) {
        const IdentidadeOrigem a = IdentidadeOrigem::deTexto(c.guardada), b = IdentidadeOrigem::deTexto(c.atual);
        EXPECT_EQ(a.mesmaOrigem(b), c.mesma) << c.guardada << " / " << c.atual;
        EXPECT_EQ(b.mesmaOrigem(a), c.mesma) << c.atual << " / " << c.guardada;
    }
}

const char* const kLoja =
    "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE, DT_NASCIMENTO) VALUES (1, 'ANA', '1980-01-02');"
    "INSERT INTO T_PACIENTE (CD_PACIENTE, NM_PACIENTE) VALUES (1, 'ANA');"
    "INSERT INTO T_ORCAMENTO VALUES (1, 400, '2024-01-02', '2024-01-03', 1, 1, 10);";

TEST(IdentidadeOrigem, ReadFromTheShopsFirstRows) {
    SourceConnection a, b, c, d;
    // Made again from the same rows, as a copy or a restore is: the same.
    a.connect(test::freshSourceDatabase(kLoja));
    b.connect(test::freshSourceDatabase(kLoja));
    const IdentidadeOrigem loja = IdentidadeOrigem::ler(a);
    EXPECT_EQ(IdentidadeOrigem::ler(b).texto(), loja.texto());
    EXPECT_EQ(loja.texto().substr(0, 2), "c=");
    // The same file after the shop's later work: still the same source.
    b.executeImmediate("INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (2, 'BIA')");
    b.executeImmediate("INSERT INTO T_ORCAMENTO VALUES (1, 401, '2024-02-02', '2024-02-03', 2, 1, 10)");
    b.executeImmediate("UPDATE T_ORCAMENTO SET VL_ORCAMENTO = 99 WHERE NR_ORCAMENTO = 400");
    EXPECT_TRUE(IdentidadeOrigem::ler(b).mesmaOrigem(loja));
    // Another shop begun from the same empty file, with its own sale 400 of branch 1.
    c.connect(test::freshSourceDatabase(
        "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE, DT_NASCIMENTO) VALUES (1, 'CARLOS', '1975-05-06');"
        "INSERT INTO T_ORCAMENTO VALUES (1, 400, '2023-07-08', '2023-07-09', 1, 1, 10);"));
    EXPECT_FALSE(IdentidadeOrigem::ler(c).mesmaOrigem(loja));
    // A layout without one of the tables reads it as empty.
    d.connect(test::freshSourceDatabase(kLoja));
    d.executeImmediate("DROP TABLE T_MEDICO_ESPECIALIZACAO");
    d.executeImmediate("DROP TABLE T_MEDICO");
    EXPECT_EQ(IdentidadeOrigem::ler(d).texto(), loja.texto());
}

class ReconhecimentoTest : public test::MigrationTest<> {
protected:
    ReconhecimentoTest() : MigrationTest("reconhecimento", 7) {}
    void SetUp() override {
        openThenAddRows(std::string(kLoja) +
                            "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'L1', 7, NULL, NULL, current_date + 1, NULL, "
                            "NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL);"
                            "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'L2', 7, NULL, NULL, current_date + 1, NULL, "
                            "NULL, 2, NULL, NULL, NULL, NULL, NULL, NULL);"
                            "INSERT INTO T_PRODUTO_LOTE VALUES (1, 101, 'L1', 7, NULL, NULL, current_date + 1, NULL, "
                            "NULL, 3, NULL, NULL, NULL, NULL, NULL, NULL);",
                        "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (1, 'MATERIA PRIMA', 0);"
                        "INSERT INTO produto (idproduto, codigogrupo, codigoproduto, descricaoproduto) VALUES"
                        " (1, 1, 100, 'ALFA'), (2, 1, 101, 'BETA');"
                        "INSERT INTO fornecedor (codigofornecedor) VALUES (7);");
        options.setText("ed_FornecedorInterno", "7");
    }
    long long lotes() { return scalar("select count(*) from data.lote"); }
    long long ja() {
        ctx.registro.fecharArea(log.lines());
        for (const auto& [motivo, n] : ctx.registro.areas().back().ignoradas)
            if (motivo == Reconhecimento::motivo()) return n;
        return 0;
    }
    void migrar() {
        ctx.registro.abrirArea("Lote", log.lines().size());
        MigrarLotes(ctx);
    }
};

TEST_F(ReconhecimentoTest, AUnitCountsOnlyWhileItsRowIsThere) {
    migrar();
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(lotes(), 3);
    EXPECT_EQ(ja(), 0);
    // The block's records went in one row, ahead of its lots.
    EXPECT_EQ(scalar("select count(*) from controlemigracaoregistro where tabela = 'LOTE'"), 1);
    EXPECT_EQ(scalar("select count(*) from controlemigracaoregistro r cross join lateral "
                     "unnest(string_to_array(r.chavedestino, chr(31))) d(k) join lote l on l.loteinterno::text = d.k "
                     "where r.tabela = 'LOTE'"),
              3);

    migrar();
    EXPECT_EQ(lotes(), 3);
    EXPECT_EQ(ja(), 3);
    EXPECT_EQ(block()[1], "Lotes Encontrados: 3 | Gravados: 0");

    // Deleted by hand: written again, and only it.
    target.exec("delete from data.lote where codigoproduto = 101");
    migrar();
    EXPECT_EQ(lotes(), 3);
    EXPECT_EQ(ja(), 2);
    EXPECT_EQ(scalar("select count(*) from data.lote where codigoproduto = 101"), 1);

    // The re-import clean-up takes the records of what it removes along, so
    // the codes its restarted sequence gives again are no one's.
    MigrationControl(target, ui).LimparDadosDestino(7);
    EXPECT_EQ(scalar("select count(*) from controlemigracaoregistro where tabela = 'LOTE'"), 0);
    migrar();
    EXPECT_EQ(lotes(), 3);
    EXPECT_EQ(ja(), 0);
}

// Another shop's database into the same target: none of its rows are taken
// for the first one's, whatever their keys.
TEST_F(ReconhecimentoTest, AnotherShopsRowsAreItsOwn) {
    migrar();
    ASSERT_EQ(lotes(), 3);
    source.disconnect();
    source.connect(test::freshSourceDatabase(
        "INSERT INTO T_CLIENTE (CD_CLIENTE, NM_CLIENTE) VALUES (1, 'OUTRA LOJA');"
        "INSERT INTO T_PRODUTO_LOTE VALUES (1, 100, 'L1', 7, NULL, NULL, current_date + 1, NULL, NULL, 1, NULL, NULL, "
        "NULL, NULL, NULL, NULL);"));
    Context outra{target, source, ui, log, options};
    outra.registro.abrirArea("Lote", log.lines().size());
    MigrarLotes(outra);
    EXPECT_EQ(lotes(), 4);
    outra.registro.fecharArea(log.lines());
    EXPECT_TRUE(outra.registro.areas().back().ignoradas.empty());
}

}  // namespace
