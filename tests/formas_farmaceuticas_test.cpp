/*
 * Runs the forms migration against a target that already holds one old form and checks the table
 * it leaves. The tests open the databases with their own source rows, call the migration, then
 * read the target, the messages, the log and the progress. The fixture turns the table into text
 * or a map, so a whole result is compared at once. The cases cover a rebuild done twice, a refused
 * row that must undo the run, and a source with no active form.
 */
#include "harness/MigrationTest.h"
#include "migration/engine/Migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace rd;

namespace {

class FormasTest : public test::MigrationTest<> {
protected:
    FormasTest() : MigrationTest("formas", 21) {}
    // Form 99 is in the target from the start, so a rebuild can be told from an append, and an
    // undone run from an emptied table.
    void open(const std::string& sourceData) {
        MigrationTest::open(sourceData,
                            "INSERT INTO data.formafarmaceutica VALUES (99, 'ANTIGA', 3, 30, 1, 'EXTERNO', 0);");
    }
    bool hasColumn() {
        return scalar("select count(*) from information_schema.columns where table_schema = 'data' and "
                      "table_name = 'formafarmaceutica' and column_name = 'id_forma_farmaceutica'") == 1;
    }
    // The whole table as text, one line per form.
    std::vector<std::string> forms() {
        // Column names go into the text too, so two results match only when their columns match as
        // well. The null mark keeps NULL apart from an empty string.
        std::vector<std::string> out;
        ResultSet rs = target.query("select * from data.formafarmaceutica order by codigoforma");
        for (const Row& r : rs) {
            std::string line;
            for (std::size_t c = 0; c < rs.columns().size(); ++c)
                line += rs.columns()[c] + "=" + r.at(c).asText() + (r.at(c).isNull() ? "(null)" : "") + ";";
            out.push_back(line);
        }
        return out;
    }
    // Needs a run that has added id_forma_farmaceutica; before that the query itself fails.
    std::map<std::string, long long> typeById() {
        std::map<std::string, long long> out;
        for (const Row& r : target.query("select id_forma_farmaceutica, tipoforma from data.formafarmaceutica"))
            out[r.at(0).asText()] = r.at(1).asInt();
        return out;
    }
};

// Identifier, order, description, validity days, minimum value, active.
const char* const kFormas =
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('C', 1, '  CAPSULA  ', 180, 10.5, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('CR', 2, 'CREME', 90, 12, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES (' G', 3, 'GEL', 90, NULL, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('LU', 4, 'LOCAO', NULL, 8, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('UN', 5, 'UNIDADE', 0, 0, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('A', 6, 'AMPOLA', 30, 5, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('SA', 7, 'SACHE', 30, 5, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('PU', 8, 'POMADA', 30, 5, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('XX', 9, 'OUTRA', 30, 5, 'S');"
    "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('E', 10, 'INATIVA', 30, 5, 'N');";

}  // namespace

TEST_F(FormasTest, RebuiltIdenticallyOnEveryRun) {
    open(kFormas);
    ASSERT_FALSE(hasColumn());
    MigrarFormasFarmaceuticas(ctx);
    // The streamed text is evaluated only when the assertion fails, so messages[0] is not read
    // from an empty list.
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_TRUE(hasColumn());

    // Only the active forms; the old one is gone.
    EXPECT_EQ(scalar("select count(*) from data.formafarmaceutica"), 9);
    // The type follows the trimmed identifier: ' G' is stored as G and gets 2. XX ends with type
    // 1, the same as CR.
    EXPECT_EQ(typeById(), (std::map<std::string, long long>{{"C", 0}, {"CR", 1}, {"G", 2}, {"LU", 3}, {"UN", 4},
                                                            {"A", 5}, {"SA", 6}, {"PU", 7}, {"XX", 1}}));
    // The source order number becomes the target code, so code 1 is the capsule row, whose padded
    // description arrives trimmed.
    ResultSet c = target.query("select * from data.formafarmaceutica where codigoforma = 1");
    EXPECT_EQ(c.first()["descricaoforma"].asText(), "CAPSULA");
    EXPECT_EQ(c.first()["validadeforma"].asInt(), 180);
    EXPECT_DOUBLE_EQ(c.first()["valorminimoforma"].asDouble(), 10.5);
    EXPECT_EQ(c.first()["usoforma"].asText(), "INTERNO");
    EXPECT_DOUBLE_EQ(c.first()["custoadicionalforma"].asDouble(), 0);
    // LOCAO has NULL validity days in the source, which must arrive as 0.
    EXPECT_EQ(scalar("select validadeforma from data.formafarmaceutica where codigoforma = 4"), 0);

    // Success leaves no log entry.
    EXPECT_TRUE(log.lines().empty());
    // Ten source rows less the inactive one give the total of 9.
    EXPECT_TRUE(std::any_of(ui.progressLog.begin(), ui.progressLog.end(), [](const ProgressState& s) {
        return s.title == "Migrar Forma Farmacêutica" && s.totalText == "9";
    }));
    EXPECT_EQ(ui.progress().title, "Processo Concluído");
    EXPECT_TRUE(target.autoCommit());

    // The second run finds the column and gives the same table.
    const std::vector<std::string> first = forms();
    MigrarFormasFarmaceuticas(ctx);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(forms(), first);
}

// XX and HP both carry order number 9, so the second insert is refused. Since forms() includes the
// column names, the match with the earlier text shows that the added column is undone along with
// the rows.
TEST_F(FormasTest, ARefusedFormLeavesTheFormsTheTargetHad) {
    // Two forms with the same order number share a target code.
    open(std::string(kFormas) + "INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('HP', 9, 'REPETIDA', 30, 5, 'S');");
    const std::vector<std::string> before = forms();
    MigrarFormasFarmaceuticas(ctx);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("ERRO AO MIGRAR FORMA FARMACEUTICA: ", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("formafarmaceutica"), std::string::npos) << ui.messages[0];
    const auto& l = log.lines();
    // Guards the l.end() - 3 below, which would point before the start of a shorter log.
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
              (std::vector<std::string>{"Funcionalidade: Migrar Forma Farmaceutica", "Erro ao executar", ""}));
    EXPECT_EQ(forms(), before);
    EXPECT_TRUE(target.autoCommit());
    EXPECT_EQ(ctx.failures, 1);
}

// With nothing to insert, form 99 still goes and the column is still added, without a message.
TEST_F(FormasTest, NoActiveFormEmptiesTheTable) {
    open("INSERT INTO T_TIPO_FORMA_FARMACEUTICA VALUES ('E', 10, 'INATIVA', 30, 5, 'N');");
    MigrarFormasFarmaceuticas(ctx);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(scalar("select count(*) from data.formafarmaceutica"), 0);
    EXPECT_TRUE(hasColumn());
}
