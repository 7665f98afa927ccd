#pragma once

#include "data/ConnectionSettings.h"
#include "data/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
// The shop's open production orders, made in the target system: the bench
// puts them into the target before the lot-state corrections run.
struct OrdemProducao {
    int ano = 0;
    int numero = 0;
    int filial = 0;
    std::optional<Date> validade;
};
struct ItemOrdemProducao {
    int ano = 0;
    int numero = 0;
    int item = 0;
    long long produto = 0;  // the source code the product keeps in the target
    double quantidade = 0;  // in the product's stock unit, correction factor included
    double fatorCorrecao = 1;
    // Already weighed: carries the product's first lot of the branch, its
    // whole quantity committed on the item.
    bool pesado = false;
};

struct Shop {
    std::map<std::string, long long> tableRows;
    std::map<std::string, long long> expectedWritten;
    std::vector<OrdemProducao> ordens;
    std::vector<ItemOrdemProducao> itensOrdem;
    double seconds = 0;
};

// Creates `file` (a new database for the embedded engine, owned by the
// settings' user) with the source tables of the test fixtures, and fills it
// with a reference shop. The same size and seed always give the same rows.
Shop generateShop(const ConnectionSettings& file, const ShopSize& size, const std::string& fixturesDir);

}  // namespace rd::bench
