/*
 * Runs MigrarMedicos from a Firebird source into the target and checks the doctors, their
 * specialties and links, the districts and cities created on the way, and the restart of the
 * proximo_medico sequence. A test loads rows on both sides, calls the migration and queries the
 * data tables directly. Most tests share kSource and kTarget, whose codes overlap on purpose, so a
 * changed code there moves the expected counts and new codes in several tests.
 */
#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace rd;

namespace {

class MedicosTest : public test::MigrationTest<> {
protected:
    MedicosTest() : MigrationTest("medicos", 4) {}
};

const std::string kNome45 = "  ANTONIA CARLA DE ALMEIDA PRADO JUNQUEIRA NETO  ";  // 45 characters once trimmed

// Doctor 10 has every column filled, with spaces around some texts. Doctor 11 has only a few, to
// show what NULL turns into. Doctor 12 also exists in the target and must be skipped along with
// its link.
const std::string kSource =
    "INSERT INTO T_ESPECIALIZACAO VALUES (1, '  CARDIOLOGIA  ');"
    "INSERT INTO T_ESPECIALIZACAO VALUES (2, 'DERMATOLOGIA');"
    "INSERT INTO T_ESPECIALIZACAO VALUES (3, NULL);"
    "INSERT INTO T_MEDICO VALUES (10, ' CRM12345 ', '" + kNome45 + "', ' RUA DA BAHIA, 1000 ', 'CENTRO', "
    "'BELO HORIZONTE', 'MG', '30140071', '(31) 3333-4444', '99999-0000', 'ANTONIO@EXEMPLO.COM.BR', '1960-03-01', ' S');"
    "INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO, NM_BAIRRO, NM_UF, NM_UF_CONSELHO) "
    "VALUES (11, 'BEATRIZ', 'CENTRO', 'mg', 'SP');"
    "INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO) VALUES (12, 'JA MIGRADO');"
    "INSERT INTO T_MEDICO_ESPECIALIZACAO VALUES (10, 1);"
    "INSERT INTO T_MEDICO_ESPECIALIZACAO VALUES (10, 2);"
    "INSERT INTO T_MEDICO_ESPECIALIZACAO VALUES (10, 99);"  // unknown specialty
    "INSERT INTO T_MEDICO_ESPECIALIZACAO VALUES (10, 1);"   // the same link twice
    "INSERT INTO T_MEDICO_ESPECIALIZACAO VALUES (10, NULL);"
    "INSERT INTO T_MEDICO_ESPECIALIZACAO VALUES (11, 2);"
    "INSERT INTO T_MEDICO_ESPECIALIZACAO VALUES (12, 1);";

// These rows collide with the source by code or fix the next code to be given. Specialty 2 and
// doctor 12 are already there, while district 5 and city 7 make 6 and 8 the codes of the first new
// ones.
const std::string kTarget =
    "INSERT INTO especialidade VALUES (2, 'JA EXISTE');"
    "INSERT INTO medico (codigomedico, nomemedico) VALUES (12, 'ANTIGO');"
    "INSERT INTO bairro VALUES (5, 'JARDIM');"
    "INSERT INTO cidade (codigocidade, nomecidade) VALUES (7, 'CONTAGEM');";

}  // namespace

// Three doctors are read, two are inserted and one is already present. Codes of doctors and
// specialties are kept from the source, while districts and cities are matched by name and get new
// codes.
TEST_F(MedicosTest, DoctorsWithTheirSpecialtiesDistrictsAndCities) {
    openThenAddRows(kSource, kTarget);
    MigrarMedicos(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];

    ResultSet esp = target.query("select * from data.especialidade order by 1");
    ASSERT_EQ(esp.rowCount(), 3u);
    EXPECT_EQ(esp.row(0)["descricaoespecialidade"].asText(), "CARDIOLOGIA");
    EXPECT_EQ(esp.row(1)["descricaoespecialidade"].asText(), "JA EXISTE");  // a known code is left alone
    // Specialty 3 has a NULL description in the source. It is still created, with an empty text.
    EXPECT_EQ(esp.row(2)["descricaoespecialidade"].asText(), "");

    ResultSet m = target.query("select * from data.medico where codigomedico = 10");
    ASSERT_EQ(m.rowCount(), 1u);
    Row d = m.first();
    EXPECT_EQ(d["nomemedico"].asText(), "ANTONIA CARLA DE ALMEIDA PRADO JUNQUEIRA NETO");
    // The label name is the trimmed name cut to 30 characters, which here happens to end exactly
    // after PRADO. The full name above keeps its 45.
    EXPECT_EQ(d["nomerotulomedico"].asText(), "ANTONIA CARLA DE ALMEIDA PRADO");
    EXPECT_EQ(d["enderecomedico"].asText(), "RUA DA BAHIA, 1000");
    EXPECT_EQ(d["crmmedico"].asText(), "CRM12345");
    EXPECT_EQ(d["cepmedico"].asText(), "30140071");
    EXPECT_EQ(d["telefonemedico"].asText(), "(31) 3333-4444");
    EXPECT_EQ(d["emailmedico"].asText(), "ANTONIO@EXEMPLO.COM.BR");
    EXPECT_EQ(d["siglaestado"].asText(), "MG");
    // Tested as read: " S" is not in the UF list, though "S" would be.
    EXPECT_TRUE(d["siglaestadocrmmedico"].isNull());
    EXPECT_EQ(d["tipocrmedico"].asText(), "M");
    // The source row holds the date 1960-03-01, but it is not carried over. The house number
    // likewise stays inside the address text, as "RUA DA BAHIA, 1000", and its own column is left
    // NULL.
    EXPECT_TRUE(d["dataaniversariomedico"].isNull());
    EXPECT_TRUE(d["celularmedico"].isNull());
    EXPECT_TRUE(d["numeroenderecomedico"].isNull());
    EXPECT_EQ(d["codigobairro"].asInt(), 6);
    EXPECT_EQ(d["codigocidade"].asInt(), 8);

    ResultSet m11 = target.query("select * from data.medico where codigomedico = 11");
    ASSERT_EQ(m11.rowCount(), 1u);
    Row b = m11.first();
    EXPECT_EQ(b["codigobairro"].asInt(), 6);  // found by name, not created again
    // Doctor 11 has no city in the source, so no city is looked up or created and the code stays
    // NULL.
    EXPECT_TRUE(b["codigocidade"].isNull());
    EXPECT_TRUE(b["siglaestado"].isNull());  // "mg" fails the case-sensitive list
    EXPECT_EQ(b["siglaestadocrmmedico"].asText(), "SP");
    // Texts read from NULL columns are written empty.
    EXPECT_EQ(b["telefonemedico"].asText(), "");
    EXPECT_FALSE(b["telefonemedico"].isNull());
    EXPECT_FALSE(b["emailmedico"].isNull());
    EXPECT_TRUE(b["cepmedico"].isNull());  // no digit, no postal code

    EXPECT_EQ(target.query("select nomemedico from data.medico where codigomedico = 12").first().at(0).asText(), "ANTIGO");
    EXPECT_EQ(scalar("select count(*) from data.bairro where nomebairro = 'CENTRO'"), 1);
    EXPECT_EQ(scalar("select count(*) from data.cidade where nomecidade = 'BELO HORIZONTE' and codigocidade = 8"), 1);

    // The unknown specialty, the repeated link and the links of the doctor
    // already present are left out without a word.
    ResultSet links = target.query("select codigomedico, codigoespecialidade, codigoespecialidademedico "
                                   "from data.especialidademedico order by 1, 2");
    // The source has seven links. Specialty 99, the NULL one, the repeated 10/1 and the one of
    // doctor 12 drop out, which leaves three.
    ASSERT_EQ(links.rowCount(), 3u);
    const long long expected[][2] = {{10, 1}, {10, 2}, {11, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(links.row(i).at(0).asInt(), expected[i][0]);
        EXPECT_EQ(links.row(i).at(1).asInt(), expected[i][1]);
        // The third column is 1 in every link, also in the second one of doctor 10, so it does not
        // number a doctor's specialties.
        EXPECT_EQ(links.row(i).at(2).asInt(), 1);
    }

    // The skipped doctor is counted; the sequence goes above the highest code by the rows walked.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Medico", "Medicos Encontrados: 3 | Gravados: 3", ""}));
    // The highest code is 12 and three doctors were walked, the skipped one included, so the next
    // value is 12 + 3 = 15.
    EXPECT_EQ(scalar("select nextval('data.proximo_medico')"), 15);
    EXPECT_TRUE(imported());
    EXPECT_EQ(ui.banners, std::vector<std::string>{"Carregando dados..."});
    EXPECT_FALSE(ui.bannerShown);
    EXPECT_EQ(ui.progressLog.front().title, "Importar Médicos");
    EXPECT_EQ(ui.progressLog.front().total, 3);
    EXPECT_EQ(ui.progressLog.back().current, 3);
    EXPECT_TRUE(target.autoCommit());
}

TEST_F(MedicosTest, SequenceRestartGoesAboveTheHighestCodeByTheRowsWalked) {
    // 120 doctors, codes 381 to 500.
    openThenAddRows("INSERT INTO T_MEDICO (CD_MEDICO, NM_MEDICO) "
                    "WITH RECURSIVE n AS (SELECT 1 AS i FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                    "SELECT 380 + i, 'MEDICO ' || i FROM n;");
    MigrarMedicos(ctx);
    EXPECT_EQ(scalar("select count(*) from data.medico"), 120);
    // 500 is the highest code and 120 rows were walked, so 500 + 120 = 620. The codes start at 381
    // so that the highest code and the row count differ.
    EXPECT_EQ(scalar("select nextval('data.proximo_medico')"), 620);
    EXPECT_EQ(block()[1], "Medicos Encontrados: 120 | Gravados: 120");
}

TEST_F(MedicosTest, EmptySource) {
    struct Case {
        const char* targetRows;
        long long next;  // nextval after the run
    };
    // The sequence restarts one above the highest code, so the target's next
    // doctor does not take a code already used.
    const Case cases[] = {{"", 1}, {"INSERT INTO medico (codigomedico, nomemedico) VALUES (40, 'X');", 41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetRows);
        openThenAddRows("", c.targetRows);
        MigrarMedicos(ctx);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(block()[1], "Medicos Encontrados: 0 | Gravados: 0");
        EXPECT_EQ(scalar("select nextval('data.proximo_medico')"), c.next);
        EXPECT_TRUE(imported());
        // Both connections are closed by hand because the next case opens them again with other
        // target rows.
        target.disconnect();
        source.disconnect();
    }
}

// A link the target refuses is left out without a word, as one it cannot read.
TEST_F(MedicosTest, ARefusedLinkIsLeftOutAndTheDoctorsGoOn) {
    // The constraint refuses just the pair of doctor 10 and specialty 2. Of the three links
    // normally written, 10/1 and 11/2 remain, and the migration still counts as a success.
    openThenAddRows(kSource, kTarget + "ALTER TABLE especialidademedico ADD CONSTRAINT sem_10_2"
                                       " CHECK (codigomedico <> 10 OR codigoespecialidade <> 2);");
    MigrarMedicos(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Medicos Encontrados: 3 | Gravados: 3");
    EXPECT_EQ(scalar("select count(*) from data.medico"), 3);
    ResultSet links = target.query("select codigomedico, codigoespecialidade from data.especialidademedico order by 1, 2");
    ASSERT_EQ(links.rowCount(), 2u);
    EXPECT_EQ(links.row(0).at(1).asInt(), 1);
    EXPECT_EQ(links.row(1).at(0).asInt(), 11);
    EXPECT_TRUE(imported());
}

// Unlike a refused link, a refused doctor stops the run. kTarget is not loaded here, so the target
// starts without doctor 12, and its absence afterwards shows that nothing was read past doctor 11.
TEST_F(MedicosTest, RefusedDoctorEndsTheMigration) {
    openThenAddRows(kSource, "ALTER TABLE medico ADD CONSTRAINT sem_onze CHECK (codigomedico <> 11);");
    MigrarMedicos(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Erro ao migrar medicos !\r", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("sem_onze"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Medicos", "Erro ao executar", ""}));
    // What was written before the failure stays.
    EXPECT_EQ(scalar("select count(*) from data.medico"), 1);
    // Both valid links of doctor 10 are already there, so links are written along with their
    // doctor and not in a pass after the last one.
    EXPECT_EQ(scalar("select count(*) from data.especialidademedico"), 2);
    EXPECT_FALSE(imported());
    EXPECT_EQ(ctx.failures, 1);
    // The sequence was neither used nor restarted: doctors keep their source codes, and the
    // restart only happens when the run reaches its end.
    EXPECT_EQ(scalar("select nextval('data.proximo_medico')"), 1);
}
