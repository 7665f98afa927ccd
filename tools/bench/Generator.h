#pragma once

#include "data/ConnectionSettings.h"

#include <cstdint>
#include <map>
#include <string>

namespace rd::bench {

struct ShopSize {
    double scale = 1.0;
    std::uint64_t seed = 1;
};

// What a generated shop holds: rows per source table, and per run option the
// rows its migration is expected to write into its own target table.
struct Shop {
    std::map<std::string, long long> tableRows;
    std::map<std::string, long long> expectedWritten;
    double seconds = 0;
};

// Creates `file` (a new database for the embedded engine, owned by the
// settings' user) with the source tables of the test fixtures and of the
// areas still to come, and fills it with a reference shop. The same size and
// seed always give the same rows.
Shop generateShop(const ConnectionSettings& file, const ShopSize& size, const std::string& fixturesDir,
                  const std::string& extraDdlFile);

}  // namespace rd::bench
