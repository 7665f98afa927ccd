/*
 * Checks the progress arithmetic and the state a scripted interface records after each progress
 * operation. ScriptedUI appends one snapshot per operation to progressLog, and progress() gives
 * the state that later operations build on.
 */
#include "data/DbError.h"
#include "harness/ScriptedUI.h"

#include <gtest/gtest.h>

namespace {

using rd::UserInterface;

TEST(UserInterface, CalcularPercentual) {
    struct Case {
        long long n, total;
        int percent;
    } cases[] = {
        {0, 10, 0},      {1, 3, 33},       {2, 3, 66},     {999, 1000, 99},  // truncated, never rounded
        {29, 100, 29},   {57, 100, 57},    {1000, 1000, 100}, {1500, 1000, 150},
        {5, 0, 0},       {0, 0, 0},        // an area without rows
        {1, 3000000000LL, 0}, {2999999999LL, 3000000000LL, 99},
    };
    // The result is not capped here, so 1500 of 1000 gives 150; a total of zero gives 0 instead of
    // dividing.
    for (const Case& c : cases)
        EXPECT_EQ(UserInterface::CalcularPercentual(c.n, c.total), c.percent) << c.n << " of " << c.total;
}

TEST(UserInterface, ProgressOperations) {
    rd::test::ScriptedUI ui;
    ui.IniciarProgresso("Grupos", "1000");
    ASSERT_EQ(ui.progressLog.size(), 1u);
    // This reference points into the vector and is read only before the next operation, whose
    // append may move the elements.
    const rd::ProgressState& started = ui.progressLog.back();
    EXPECT_EQ(started.title, "Grupos");
    EXPECT_EQ(started.totalText, "1000");
    EXPECT_EQ(started.total, 1000);
    EXPECT_EQ(started.current, 1);
    EXPECT_EQ(started.percent, 0);
    EXPECT_EQ(started.now, started.start);  // elapsed 00:00:00

    ui.AvancarProgresso(999);
    EXPECT_EQ(ui.progress().percent, 99);
    EXPECT_EQ(ui.progress().current, 999);
    EXPECT_GE(ui.progress().now, ui.progress().start);
    ui.AvancarProgresso(1500);  // the gauge stops at 100
    EXPECT_EQ(ui.progress().percent, 100);

    ui.FinalizarProgresso();
    EXPECT_EQ(ui.progress().title, "Processo Concluído");
    EXPECT_EQ(ui.progress().percent, 0);
    EXPECT_EQ(ui.progress().current, 1500);  // the other labels keep their values
    EXPECT_EQ(ui.progress().totalText, "1000");
    // One start, two advances and one finish make the four snapshots.
    EXPECT_EQ(ui.progressLog.size(), 4u);

    ui.IniciarProgresso("Vazio", "0");
    ui.AvancarProgresso(1);
    EXPECT_EQ(ui.progress().percent, 0);
}

TEST(UserInterface, ANonNumericTotalIsAConversionError) {
    rd::test::ScriptedUI ui;
    ui.IniciarProgresso("Grupos", "10");
    for (const char* bad : {"", "abc", "10x", "1,5"}) {
        EXPECT_THROW(ui.IniciarProgresso("Outro", bad), rd::ConversionError) << "'" << bad << "'";
        // The total is converted before the state changes, so a refused start leaves the former
        // title in place.
        EXPECT_EQ(ui.progress().title, "Grupos");
    }
}

}  // namespace
