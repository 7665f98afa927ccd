#include "Bench.h"
#include "Generator.h"

#include "harness/TestServers.h"

#include <gtest/gtest.h>

#include <map>

using namespace rd;

namespace {

// An area's own tables are always listed; any other it did not grow is not.
long long grown(const bench::AreaResult& a, const std::string& table) {
    for (const bench::TableGrowth& g : a.written)
        if (g.table == table) return g.rows;
    return 0;
}

// A tiny shop through every built area: each writes the rows the shop holds
// for it, reads the same rows bare and copies what it wrote.
TEST(Bench, EveryAreaRunWritesTheShopsRows) {
    std::string user = test::environment("REDODERIVI_TEST_FBUSER");
    ConnectionSettings file{"embedded", 0, test::tempDir("bench") + "/loja.fdb", user.empty() ? "SYSDBA" : user,
                            test::environment("REDODERIVI_TEST_FBPASSWORD")};
    bench::Shop shop = bench::generateShop(file, {0.01, 7}, RD_BENCH_FIXTURES);
    ASSERT_GT(shop.tableRows["T_ORC_MATERIA_PRIMA"], 0);

    ConnectionSettings source = test::overServer(file);
    if (source.host.empty()) source = file;
    bench::BenchResult result = bench::runBench(source, test::freshTargetDatabase(), test::tempDir("bench-work"), shop);

    std::map<std::string, std::vector<bench::Written>> expected = bench::writtenByArea();
    // The lot-state corrections, which find the bench's production orders.
    expected["cb_DefineLoteOrdem"] = {{"ordemproducao (rewritten)", "cb_DefineLoteOrdem"},
                                      {"itemordemproducao (rewritten)", "cb_DefineLoteOrdem/itens"},
                                      {"lote (rewritten)", "cb_DefineLoteOrdem/lotes"}};
    expected["cb_LoteUso"] = {{"lote (rewritten)", "cb_LoteUso"}};
    int ran = 0;
    for (const bench::AreaResult& a : result.areas) {
        if (!a.ran) continue;
        ++ran;
        SCOPED_TRACE(a.option);
        EXPECT_EQ(a.note, "");
        auto e = expected.find(a.option);
        ASSERT_NE(e, expected.end()) << "an area with no expectation ran";
        for (const bench::Written& w : e->second) {
            const std::string& table = w.table;
            const std::string& key = w.key;
            EXPECT_EQ(grown(a, table), shop.expectedWritten.at(key)) << table;
            // Only the bar codes find nothing to write in this shop.
            if (a.option != "cb_CodigoBarra") {
                EXPECT_GT(shop.expectedWritten.at(key), 0) << key;
            }
        }
        EXPECT_GT(a.sourceRows, 0);
        // The lot-state corrections read the target only.
        if (a.option == "cb_DefineLoteOrdem" || a.option == "cb_LoteUso") {
            EXPECT_EQ(a.sourceStatements, 0);
            EXPECT_EQ(a.sourceFetches, 0);
        } else {
            EXPECT_GT(a.sourceStatements, 0);
            EXPECT_GT(a.sourceFetches, 0);
        }
        if (a.writtenRows() > 0) {
            EXPECT_GT(a.targetRoundTrips, 0);
        }
        EXPECT_EQ(a.copiedRows, a.writtenRows());
    }
    EXPECT_EQ(ran, static_cast<int>(expected.size()));
}

}  // namespace
