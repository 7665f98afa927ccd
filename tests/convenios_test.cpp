/*
 * Runs the agreements migration from a Firebird source into a PostgreSQL target and checks what it
 * leaves behind. Each test seeds the databases through openThenAddRows, calls MigrarConvenios with
 * the fixture's ctx, then inspects the target rows together with what the run reported through ui,
 * the log block or the import mark. Districts and cities are looked up or created while the source
 * is read, and agreements are written afterwards, so a failed run can leave new districts without
 * their agreements. The code sequence is moved past the existing codes at the end.
 */
#include "harness/AgreementsSource.h"
#include "harness/MigrationTest.h"
#include "harness/PostalCodes.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace rd;

namespace {

class ConveniosTest : public test::MigrationTest<> {
protected:
    ConveniosTest() : MigrationTest("convenios", 13) {}
};

}  // namespace

TEST_F(ConveniosTest, AgreementsWithTheirDistrictsAndCities) {
    // Row 1 has every column filled, row 2 only a few, and the recursive query adds codes 31 to
    // 40, making 12. District 3 is seeded in the target so that one name is found and another has
    // to be created.
    openThenAddRows(test::agreementsSource(
             "INSERT INTO CONVENIOS_ORIGEM VALUES (1, 29, 'FARMÁCIA MODELO', '12.345.678/0001-99', '062.307.904/0081', "
             "10, 5.5, '  CENTRO  ', 'BELO HORIZONTE', 'AV. AFONSO PENA', '1000', '30140-071', 'SALA 5', "
             "'(31) 3222-0000', 'MG');"
             "INSERT INTO CONVENIOS_ORIGEM (ORDEM, cod_empresa, bai_empresa, cid_empresa, est_empresa) "
             "VALUES (2, 30, '  BAIRRO NOVO ', 'BELO HORIZONTE', 'mg');"
             // Ten more, codes 31 to 40.
             "INSERT INTO CONVENIOS_ORIGEM (ORDEM, cod_empresa, nom_empresa) "
             "WITH RECURSIVE n AS (SELECT 1 AS i FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
             "SELECT 2 + i, 30 + i, 'CONVENIO ' || i FROM n;"),
                    "INSERT INTO bairro VALUES (3, 'CENTRO');");
    MigrarConvenios(ctx);
    // The streamed messages[0] is evaluated only when the expectation fails, that is, when there
    // is a message to show.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];

    ResultSet rs = target.query("select * from data.convenio order by codigoconvenio");
    ASSERT_EQ(rs.rowCount(), 12u);
    Row modelo = rs.row(0);
    EXPECT_EQ(modelo["codigoconvenio"].asInt(), 29);
    EXPECT_EQ(modelo["nomeconvenio"].asText(), "FARMÁCIA MODELO");
    // Too long with its punctuation: the digits are kept.
    EXPECT_EQ(modelo["cnpjconvenio"].asText(), "12345678000199");
    EXPECT_EQ(modelo["cepconvenio"].asText(), "30140071");
    // Unlike the CNPJ and the postal code, this number keeps its punctuation.
    EXPECT_EQ(modelo["ieconvenio"].asText(), "062.307.904/0081");
    EXPECT_EQ(modelo["diarecebimentoconvenio"].asInt(), 10);
    EXPECT_DOUBLE_EQ(modelo["descontoconvenio"].asDouble(), 5.5);
    EXPECT_EQ(modelo["enderecoconvenio"].asText(), "AV. AFONSO PENA");
    EXPECT_EQ(modelo["numeroenderecoconvenio"].asText(), "1000");
    EXPECT_EQ(modelo["complementoconvenio"].asText(), "SALA 5");
    EXPECT_EQ(modelo["telefoneconvenio"].asText(), "(31) 3222-0000");
    EXPECT_EQ(modelo["siglaestado"].asText(), "MG");
    // The area code is not split off: (31) stays inside the telephone text and this column is left
    // NULL.
    EXPECT_TRUE(modelo["dddconvenio"].isNull());
    EXPECT_EQ(modelo["codigobairro"].asInt(), 3);  // found by its trimmed name
    EXPECT_EQ(modelo["codigocidade"].asInt(), 1);

    Row vazio = rs.row(1);
    // Missing source values are not treated alike: the day stays NULL, while the discount becomes
    // 0 and the name an empty string. The isNull checks tell a stored 0 or empty string from a
    // NULL.
    EXPECT_TRUE(vazio["diarecebimentoconvenio"].isNull());
    EXPECT_DOUBLE_EQ(vazio["descontoconvenio"].asDouble(), 0);
    EXPECT_FALSE(vazio["descontoconvenio"].isNull());
    EXPECT_EQ(vazio["nomeconvenio"].asText(), "");
    EXPECT_FALSE(vazio["cnpjconvenio"].isNull());
    // The source holds 'mg' in lower case, which ends as NULL rather than being turned into 'MG'.
    EXPECT_TRUE(vazio["siglaestado"].isNull());
    // The next code after the seeded district 3.
    EXPECT_EQ(vazio["codigobairro"].asInt(), 4);
    EXPECT_EQ(vazio["codigocidade"].asInt(), 1);  // the same new city, created once
    // Row 2 of the result is code 31, which came without a district name.
    EXPECT_TRUE(rs.row(2)["codigobairro"].isNull());

    EXPECT_EQ(target.query("select nomebairro from data.bairro where codigobairro = 4").first().at(0).asText(),
              "BAIRRO NOVO");
    EXPECT_EQ(scalar("select count(*) from data.cidade"), 1);
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Convenio", "Convenios Encontrados: 12 | Gravados: 12", ""}));
    // The highest code, 40, plus the 12 rows walked.
    EXPECT_EQ(scalar("select nextval('data.proximo_convenio')"), 52);
    EXPECT_TRUE(imported());
    EXPECT_EQ(ui.banners, std::vector<std::string>{"Carregando dados..."});
    EXPECT_EQ(ui.progressLog.front().title, "Importar Convenio");
}

// Codes 10, 20 and 30 are read while the target already holds 20. The run writes 10, fails on 20
// and never reaches 30.
TEST_F(ConveniosTest, RowsAreHeldUntilTheEndAndADuplicateCodeFails) {
    openThenAddRows(test::agreementsSource("INSERT INTO CONVENIOS_ORIGEM (ORDEM, cod_empresa, bai_empresa) VALUES (1, 10, 'A');"
                      "INSERT INTO CONVENIOS_ORIGEM (ORDEM, cod_empresa, bai_empresa) VALUES (2, 20, 'B');"
                      "INSERT INTO CONVENIOS_ORIGEM (ORDEM, cod_empresa, bai_empresa) VALUES (3, 30, 'C');"),
                    "INSERT INTO convenio (codigoconvenio, nomeconvenio) VALUES (20, 'ANTIGO');");
    MigrarConvenios(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind with position 0 tests the start only, as the error detail follows the carriage return.
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar convenios!\r", 0), 0u) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Convenio", "Erro ao executar", ""}));
    // Every district was written while reading; of the agreements, those before the duplicate.
    EXPECT_EQ(scalar("select count(*) from data.bairro"), 3);
    EXPECT_EQ(scalar("select count(*) from data.convenio where codigoconvenio = 10"), 1);
    EXPECT_EQ(scalar("select count(*) from data.convenio where codigoconvenio = 30"), 0);
    // The agreement already in the target keeps its name: the migration inserts and does not
    // update on a clash.
    EXPECT_EQ(target.query("select nomeconvenio from data.convenio where codigoconvenio = 20").first().at(0).asText(),
              "ANTIGO");
    EXPECT_FALSE(imported());
    EXPECT_EQ(ctx.failures, 1);
}

TEST_F(ConveniosTest, SourceWithoutTheAgreementsFailsThroughItsOwnPath) {
    // With an empty script the source has no agreements table, so the failure comes from reading
    // it, before there is anything to write.
    openThenAddRows("");
    MigrarConvenios(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao importar convenios!\r", 0), 0u) << ui.messages[0];
    // Something must follow the fixed heading, so the cause of the error reaches the user.
    EXPECT_GT(ui.messages[0].size(), std::string("Erro ao importar convenios!\r").size());
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Convenio", "Erro ao executar", ""}));
    // The loading banner has to be taken down on the failure path as well.
    EXPECT_FALSE(ui.bannerShown);
    EXPECT_EQ(scalar("select count(*) from data.convenio"), 0);
    EXPECT_FALSE(imported());
    EXPECT_EQ(ctx.failures, 1);
}

TEST_F(ConveniosTest, PostalCodesAndALongDistrictSharedByThree) {
    const auto& cases = test::postalCodeCases();
    // Seven characters longer than the 50 the target keeps. If the full name were compared with
    // the stored one, it would never match and the three agreements would get a district apiece.
    const std::string bairro(57, 'B');
    std::string rows;
    // Codes run from 1 in the order of the cases, so sorting by code later puts case i at row i.
    // The first three rows share the long district and the rest have none.
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows += "INSERT INTO CONVENIOS_ORIGEM (ORDEM, cod_empresa, cep_empresa, bai_empresa) VALUES (" +
                std::to_string(i + 1) + ", " + std::to_string(i + 1) + ", " + test::sqlLiteral(cases[i].source) +
                (i < 3 ? ", '" + bairro + "'" : ", NULL") + ");";
    openThenAddRows(test::agreementsSource(rows));
    MigrarConvenios(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    ResultSet rs = target.query("select cepconvenio, codigobairro from data.convenio order by codigoconvenio");
    // Stops here on a mismatch, since the loop below reads one row per case by index.
    ASSERT_EQ(rs.rowCount(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(test::sqlLiteral(cases[i].source));
        const Value& cep = rs.row(i).at(0);
        // NULL is mapped to an empty optional, so a case expecting no postal code is not satisfied
        // by an empty string.
        EXPECT_EQ(cep.isNull() ? std::nullopt : std::optional<std::string>(cep.asText()), cases[i].target);
    }
    // One district for the three, named as the column keeps it.
    EXPECT_EQ(scalar("select count(*) from data.bairro"), 1);
    EXPECT_EQ(target.query("select nomebairro from data.bairro").first().at(0).asText(), bairro.substr(0, 50));
    EXPECT_EQ(scalar("select count(*) from data.convenio where codigobairro = 1"), 3);
}

// No agreement in the source: the sequence goes one above the highest code.
TEST_F(ConveniosTest, EmptySourceLeavesTheSequenceOneAboveTheHighestCode) {
    // Code 25 is already in the target. Adding the zero rows walked would give 25 again, a code in
    // use, so the next value expected is 26.
    openThenAddRows(test::agreementsSource(""), "INSERT INTO convenio (codigoconvenio) VALUES (25);");
    MigrarConvenios(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Convenios Encontrados: 0 | Gravados: 0");
    EXPECT_EQ(scalar("select nextval('data.proximo_convenio')"), 26);
    // A run that finds nothing to copy still counts as done.
    EXPECT_TRUE(imported());
}
