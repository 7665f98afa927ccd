#pragma once

#include "Generator.h"

#include "data/ConnectionSettings.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace rd::bench {

struct TableGrowth {
    std::string table;
    long long rows = 0;
    bool rewritten = false;  // rows of the table the area rewrote in place
};

struct AreaResult {
    std::string option;
    std::string caption;
    bool ran = false;
    std::string note;        // why it did not run, or the failure it showed
    // Rows of the area's source statements; of its target selects for a pass
    // that reads only the target.
    long long sourceRows = 0;
    std::vector<TableGrowth> written;  // rows the area added, per target table
    long long writtenRows() const;
    double seconds = 0;
    long long targetRoundTrips = 0;
    long long targetStatements = 0;
    long long sourceStatements = 0;  // statements run at the source server
    long long sourceFetches = 0;     // requests for cursor rows
    // Target round trips per row written; 0 when nothing was written.
    double roundTripsPerRow() const;
    // The machine's limits for the same rows.
    double readSeconds = 0;
    double copySeconds = 0;
    long long copiedRows = 0;
};

struct BenchResult {
    std::vector<AreaResult> areas;
    long peakRssKb = 0;         // of the migrations alone
    long processPeakRssKb = 0;  // of the whole process, generator included
    double migrationSeconds = 0;
};

// Prepares the fresh `target` as a first run does, migrates every area of
// the run table whose routine is built, in the run table's order, then
// measures per area a bare streaming read of its source statements (of its
// target selects for a pass that reads only the target) and a COPY of the
// rows it wrote. The shop's production orders go into the target before the
// lot-state corrections. `workDir` receives the log and review files.
BenchResult runBench(const ConnectionSettings& source, const ConnectionSettings& target, const std::string& workDir,
                     const Shop& shop = {});

void printTable(std::ostream& out, const BenchResult& result);
void writeCsv(const std::string& path, const BenchResult& result);

}  // namespace rd::bench
