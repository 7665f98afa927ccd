/*
 * Runs the two group migrations against real source and target databases and checks the rows, log
 * entry, messages and control flags they leave. A test opens the databases through the fixture,
 * calls a routine on the shared ctx and reads the target back with SQL. The column setorfc ties
 * the two sides together: a value marks a row that stands for a source group, null marks a fixed
 * group or a row that was there before. Tests that run a routine twice do so on the same target,
 * so the later counts include the first run's rows.
 */
#include "harness/MigrationTest.h"
#include "harness/OwnServers.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace rd;

namespace {

class GruposTest : public test::MigrationTest<> {
protected:
    // The code 2 is what imported() looks up. Both routines are checked under it, so success of
    // either one sets the same flag.
    GruposTest() : MigrationTest("grupos", 2) {}
};

// The three rows cover an accented name, a NULL name and a three-digit code with a name of 50
// ASCII characters.
const char* const kSourceGroups =
    "INSERT INTO T_GRUPO VALUES (1, 'MATÉRIAS-PRIMAS');"
    "INSERT INTO T_GRUPO VALUES (2, NULL);"
    "INSERT INTO T_GRUPO VALUES (150, 'UM NOME DE GRUPO COM EXATOS CINQUENTA CARACTERES!!');";

}  // namespace

TEST_F(GruposTest, SourceGroupsWithTheirCodesThenTheFixedGroups) {
    // ANTIGO occupies code 20, so numbering has to go on at 21. It never gets a setorfc value.
    open(kSourceGroups, "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (20, 'ANTIGO', 0);");
    MigrarGrupos(ctx);
    // The streamed text is evaluated only when the check fails, so messages[0] is not read from an
    // empty list.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    ResultSet rs = target.query("select * from data.grupo where setorfc is not null order by codigogrupo");
    // An ASSERT, because the checks below index rows 0 to 2.
    ASSERT_EQ(rs.rowCount(), 3u);
    // New codes continue after the highest existing one.
    EXPECT_EQ(rs.row(0)["codigogrupo"].asInt(), 21);
    EXPECT_EQ(rs.row(0)["descricaogrupo"].asText(), "MATÉRIAS-PRIMAS");
    EXPECT_EQ(rs.row(0)["setorfc"].asText(), "1");
    EXPECT_EQ(rs.row(0)["tipogrupo"].asInt(), 0);
    EXPECT_TRUE(rs.row(1)["descricaogrupo"].isNull());
    EXPECT_EQ(rs.row(2)["setorfc"].asText(), "150");
    // size() counts bytes, which equals characters here because the name is plain ASCII.
    EXPECT_EQ(rs.row(2)["descricaogrupo"].asText().size(), 50u);
    // ANTIGO has a null setorfc too; the condition on codes above 20 keeps it out of the fixed
    // groups.
    ResultSet fixed = target.query(
        "select descricaogrupo, tipogrupo, codigogrupo from data.grupo where setorfc is null and codigogrupo > 20 "
        "order by codigogrupo");
    ASSERT_EQ(fixed.rowCount(), 4u);
    const std::pair<const char*, int> expected[] = {{"CAPSULAS", 4}, {"ACABADO", 2}, {"SEMI-ACABADO", 1}, {"BASE EXCIPIENTE", 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fixed.row(i).at(0).asText(), expected[i].first);
        EXPECT_EQ(fixed.row(i).at(1).asInt(), expected[i].second);
        // The three source groups took 21 to 23, so the fixed ones follow as 24 to 27.
        EXPECT_EQ(fixed.row(i).at(2).asInt(), static_cast<long long>(24 + i));
    }
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Grupos", "Grupos Encontrados: 3 | Gravados: 3", ""}));
    EXPECT_TRUE(imported());
    EXPECT_TRUE(target.autoCommit());
    EXPECT_EQ(ui.progressLog.front().title, "Migrar Grupos");
    EXPECT_EQ(ui.progressLog.front().total, 3);

    // A second run skips the known groups, still counts them, and adds no fixed group twice.
    MigrarGrupos(ctx);
    // One old group, three from the source and four fixed make 8, the same as after the first run.
    EXPECT_EQ(scalar("select count(*) from data.grupo"), 8);
    EXPECT_EQ(block()[1], "Grupos Encontrados: 3 | Gravados: 3");
}

TEST_F(GruposTest, EmptySourceStillGetsTheFixedGroups) {
    open("", "CREATE TABLE dummy (x int);");
    MigrarGrupos(ctx);
    EXPECT_EQ(scalar("select count(*) from data.grupo"), 4);
    // In an empty table the numbering starts at 1.
    EXPECT_EQ(scalar("select min(codigogrupo) from data.grupo"), 1);
    EXPECT_EQ(block()[1], "Grupos Encontrados: 0 | Gravados: 0");
    // The column is registered once even though no source row needed it.
    EXPECT_EQ(scalar("select count(*) from data.dadosbanco where nometabela = 'grupo' and nomecoluna = 'setorfc'"), 1);
}

TEST_F(GruposTest, TargetThatAlreadyHasTheColumn) {
    open(kSourceGroups, "ALTER TABLE grupo ADD setorfc varchar(5); INSERT INTO grupo VALUES (5, 'X', 0, 0, 0, '2');");
    MigrarGrupos(ctx);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc = '2'"), 1);
    // Source group 2 is already there as code 5, so only 1 and 150 are added: three rows with
    // setorfc, plus the four fixed.
    EXPECT_EQ(scalar("select count(*) from data.grupo"), 3 + 4);
}

TEST_F(GruposTest, FinishedGroupsKeepShiftedCodesAndFailOnADuplicate) {
    open("INSERT INTO cadgrpro VALUES (1, 'ACABADOS 1');"
         "INSERT INTO cadgrpro VALUES (4, 'FORA DA LISTA');"
         "INSERT INTO cadgrpro VALUES (6, 'ACABADOS 6');"
         "INSERT INTO cadgrpro VALUES (8, 'ACABADOS 8');");
    // A target code is the source code plus 10, so 1, 6 and 8 become 11, 16 and 18. Source code 4
    // is left out before the counting, which is why the log says 3 found.
    MigrarGruposAcabados(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    ResultSet rs = target.query("select codigogrupo, setorfc, tipogrupo from data.grupo order by 1");
    ASSERT_EQ(rs.rowCount(), 3u);
    EXPECT_EQ(rs.row(0).at(0).asInt(), 11);
    EXPECT_EQ(rs.row(0).at(1).asText(), "A");
    EXPECT_EQ(rs.row(0).at(2).asInt(), 2);
    // The highest code is 18 and three rows were written, so the sequence goes on at 18 + 3 = 21.
    EXPECT_EQ(rs.row(2).at(0).asInt(), 18);
    // Restarted above the highest code by the number of rows written.
    EXPECT_EQ(scalar("select nextval('data.proximo_grupo')"), 21);
    EXPECT_EQ(block()[1], "Grupos Acabados Encontrados: 3 | Gravados: 3");

    // Code 16 exists, put there by another hand (the records of this
    // source's groups gone too): rows before it stay, the routine takes its
    // failure path.
    target.exec("delete from data.grupo; insert into data.grupo (codigogrupo) values (16); "
                "delete from data.controlemigracaoregistro");
    // The first run left the flag set; clearing it makes imported() below speak for the second run
    // alone.
    target.exec("update data.controlemigracao set importado = false");
    MigrarGruposAcabados(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind from position 0 tests for a prefix, since the error text after the title may vary.
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO IMPORTAR GRUPOS ACABADOS !\r", 0), 0u) << ui.messages[0];
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Grupo Acabados", "Erro ao executar", ""}));
    // Code 11 was written before 16 collided, and 18 was not reached: the foreign row and one new
    // row remain.
    EXPECT_EQ(scalar("select count(*) from data.grupo"), 2);
    EXPECT_FALSE(imported());
    EXPECT_TRUE(target.autoCommit());
}

TEST_F(GruposTest, FinishedGroupsFromAnEmptySourceRestartOneAboveTheHighestCode) {
    open("", "INSERT INTO grupo (codigogrupo, descricaogrupo, tipogrupo) VALUES (30, 'ANTIGO', 0);");
    MigrarGruposAcabados(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    // With no rows written the sequence still moves one past the highest code: 30 + 1.
    EXPECT_EQ(scalar("select nextval('data.proximo_grupo')"), 31);
    EXPECT_EQ(block()[1], "Grupos Acabados Encontrados: 0 | Gravados: 0");
    EXPECT_TRUE(imported());
}

TEST_F(GruposTest, ManyGroupsAcrossSourceBlocksAndASecondRun) {
    // More groups than one block of the walk, some already in the target.
    open("SET TERM ^ ;\n"
         "EXECUTE BLOCK AS\n"
         "DECLARE i INTEGER = 1;\n"
         "BEGIN\n"
         "  WHILE (i <= 1300) DO\n"
         "  BEGIN\n"
         "    INSERT INTO T_GRUPO VALUES (:i, 'GRUPO ' || :i);\n"
         "    i = i + 1;\n"
         "  END\n"
         "END^\n"
         "SET TERM ; ^\n",
         "ALTER TABLE grupo ADD setorfc varchar(5);"
         "INSERT INTO grupo VALUES (2000, 'JA MIGRADO', 0, 0, 0, '700');"
         "INSERT INTO grupo VALUES (2001, 'JA MIGRADO', 0, 0, 0, '1299');");
    MigrarGrupos(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    // The two groups already present plus 1298 new ones.
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc is not null"), 1300);
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc = '700'"), 1);
    // The pattern leaves out the JA MIGRADO rows, so this is the first new code, one above 2001.
    EXPECT_EQ(scalar("select min(codigogrupo) from data.grupo where descricaogrupo like 'GRUPO %'"), 2002);
    EXPECT_EQ(block()[1], "Grupos Encontrados: 1300 | Gravados: 1300");
    MigrarGrupos(ctx);
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc is not null"), 1300);
}

TEST_F(GruposTest, FailureBeforeTheFirstCommitRollsBack) {
    open(kSourceGroups);
    source.executeImmediate("DROP TABLE T_GRUPO");  // the source statement fails inside the guarded body
    MigrarGrupos(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO IMPORTAR GRUPOS !\r", 0), 0u);
    // The failure entry is headed "Migrar Grupo", while the success entry says "Migrar Grupos";
    // the comparison is exact.
    EXPECT_EQ(block(), (std::vector<std::string>{"Funcionalidade: Migrar Grupo", "Erro ao executar", ""}));
    // The column created inside the explicit transaction went with the rollback.
    EXPECT_EQ(scalar("select count(*) from data.dadosbanco where nometabela = 'grupo' and nomecoluna = 'setorfc'"), 0);
    EXPECT_EQ(ctx.failures, 1);
}

TEST_F(GruposTest, SourceReachedThroughTheServer) {
    ConnectionSettings embedded = test::freshSourceDatabase(kSourceGroups);
    ConnectionSettings remote = test::overServer(embedded);
    // An empty host means there is no server to use, so the test is skipped, not failed.
    if (remote.host.empty()) GTEST_SKIP() << "no Firebird server for the tests";
    source.connect(remote);
    target.connect(test::freshTargetDatabase());
    // The preparation asks about the first clean-up, so the answer must be queued before the call.
    ui.answers = {true};
    ASSERT_TRUE(MigrationControl(target, ui).PrepararBancoDestino());
    MigrarGrupos(ctx);
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc is not null"), 3);
}

// The network to the source breaks in the middle of the groups and the shop
// adds a group meanwhile: the area fails, and run again once the source is
// back it reads a new snapshot (the new group is in it) and, looking for
// what is there, writes every other group once.
TEST_F(GruposTest, ASourceLostMidwayIsReadAgainFromANewSnapshotWithoutDoubles) {
    constexpr int kGroups = 9000;
    const ConnectionSettings direct = test::overServer(test::freshSourceDatabase(
        "SET TERM ^ ;EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(kGroups) +
        ") DO BEGIN INSERT INTO T_GRUPO VALUES (:i, 'GRUPO ' || :i); i = i + 1; END END^SET TERM ; ^"));
    if (direct.host.empty()) GTEST_SKIP() << "no Firebird server to reach through a route";
    // A port of 0 in the settings stands for Firebird's default, 3050.
    test::CuttableRoute route(direct.host, direct.port ? direct.port : 3050);
    ConnectionSettings viaRoute = direct;
    viaRoute.host = "127.0.0.1";
    viaRoute.port = route.port();
    openWith(viaRoute);
    SourceConnection shop;
    // The shop connects directly, so it can still write after the route is cut.
    shop.connect(direct);

    bool cut = false;
    // Runs inside MigrarGrupos as it reports progress. The flag lets the cut and the insert happen
    // once, at group 1000 of 9000, with most of the source still to come.
    ui.onProgress = [&](const ProgressState& p) {
        if (cut || p.title != "Migrar Grupos" || p.current != 1000) return;
        route.cut();
        shop.executeImmediate("INSERT INTO T_GRUPO VALUES (9500, 'NOVO')");
        cut = true;
    };
    MigrarGrupos(ctx);
    ui.onProgress = nullptr;
    // Had progress never reported exactly 1000, the route would have stayed up and the rest would
    // prove nothing.
    ASSERT_TRUE(cut);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO IMPORTAR GRUPOS !\r", 0), 0u) << ui.messages[0];
    const long long before = scalar("select count(*) from data.grupo where setorfc is not null");
    // Rows written before the cut stay in the target, at least the 1000 reported but not all.
    EXPECT_GE(before, 1000);
    EXPECT_LT(before, kGroups);

    route.restore();
    // The first run's error is still in the list and would fail the next check.
    ui.messages.clear();
    MigrarGrupos(ctx);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(block()[1], "Grupos Encontrados: 9001 | Gravados: 9001");
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc is not null"), kGroups + 1);
    // Equal to the plain count above, so no source code occurs twice; count(distinct) ignores the
    // nulls of the fixed groups.
    EXPECT_EQ(scalar("select count(distinct setorfc) from data.grupo"), kGroups + 1);
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc = '9500'"), 1);
    EXPECT_EQ(scalar("select count(*) from data.grupo where setorfc is null"), 4);
}
