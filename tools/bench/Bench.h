#pragma once

#include "Generator.h"

#include "data/ConnectionSettings.h"
#include "harness/ScriptedUI.h"
#include "migration/engine/Options.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rd {
class Engine;
class TargetConnection;
}  // namespace rd

namespace rd::bench {

// The technician of the generated shop at the formulas' group dialogs:
// picks the first group a dialog lists; asked for the group of an
// ingredient, gives the raw-material group of `options`. Keeps no record of
// the progress display, which changes once per row, so that a run's memory
// is the tool's own; onProgress still sees every change.
class Technician : public test::ScriptedUI {
public:
    explicit Technician(const Options& options) : options_(options) {}
    std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                     const std::string& value) override;

protected:
    void progressChanged(const ProgressState& state) override;

private:
    const Options& options_;
};

// The main window as the technician fills it for the generated shop: every
// area the shop can run checked but the groups, which come in a run of
// their own before; every client inside the delivery addresses' range,
// every sale inside the sales' dates, the day's quotes, the shop's branch on
// every lot page.
Options pagesForTheShop();
// Once the groups are in `target`: the group edits the window fills from
// them when the product and formula boxes are checked, and the group the
// group-filtered product corrections are given (the raw-material group).
void fillGroupEdits(Options& options, Engine& engine, TargetConnection& target);
// Both: the options of a run through every area after the groups' own run.
Options optionsForEveryArea(Engine& engine, TargetConnection& target);

// What the technician does in the target just before the area `option`
// runs, once the areas before it are in: before the lots the shop's
// semi-finished and packaging groups get their types (the formulas, before,
// take every group as raw materials), before the sales the group whose
// products the sale formulas carry as packaging.
void beforeArea(const std::string& option, TargetConnection& target);

// Per area of the run table that the shop expects rows of: each target table
// it writes, with the key of Shop::expectedWritten for the rows it adds
// there. The table "produto (rewritten)" stands for the products the area
// rewrites in place.
struct Written {
    std::string table;
    std::string key;
};
const std::map<std::string, std::vector<Written>>& writtenByArea();
// The rows of `table` (by `key`, the columns that name a row across its
// versions) as they are now; keepRewritten then copies those rewritten since
// into bench_copy.`copyName` and returns how many they are.
void snapshotVersions(TargetConnection& target, const std::string& table, const std::string& key = "idproduto");
long long keepRewritten(TargetConnection& target, const std::string& table, const std::string& copyName,
                        const std::string& key = "idproduto");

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
    // The process's resident memory as the area began, and its peak while
    // the area ran.
    long startRssKb = 0;
    long peakRssKb = 0;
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
