#pragma once

#include "data/ConnectionSettings.h"

#include <cstdint>
#include <map>
#include <string>

namespace rd::bench {

// The source groups a technician classifies in the target, once the formulas
// are in, as semi-finished (group type 1) and as capsules and packaging (type 4).
inline constexpr int kGrupoSemiAcabado = 6;
inline constexpr int kGrupoEmbalagem = 4;
// The raw-material group, which the group-filtered product corrections are
// given, and the group the technician classifies as sale packaging (type 3)
// before the sales.
inline constexpr int kGrupoMateriaPrima = 1;
inline constexpr int kGrupoVendaEmbalagem = 101;

struct ShopSize {
    double scale = 1.0;
    std::uint64_t seed = 1;
};

// What a generated shop holds: rows per source table, and per run option the
// rows its migration is expected to write into its own target table (an
// option's further tables as "option/what").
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
