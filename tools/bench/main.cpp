// The benchmark: a reference shop generated into a Firebird source, migrated
// into a fresh target, with the machine's limits for the same rows beside it.
//   redoderivi-bench [--scale S] [--seed N] [--csv FILE]
//   redoderivi-bench --generate FILE [--scale S] [--seed N] [--owner USER]
// The servers are those of the tests (REDODERIVI_TEST_PG*, REDODERIVI_TEST_FB*);
// without a Firebird server the source is read with the embedded engine.
#include "Bench.h"
#include "Generator.h"

#include "data/DbError.h"
#include "harness/TestServers.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

using namespace rd;

namespace {

// Goes to stderr, so the text never mixes with the results on stdout. Its status 2 marks a bad
// command line, while 1 means that generating or benchmarking failed.
int usage() {
    std::cerr << "usage: redoderivi-bench [--scale S] [--seed N] [--csv FILE]\n"
                 "       redoderivi-bench --generate FILE [--scale S] [--seed N] [--owner USER]\n";
    return 2;
}

// Sums the row counts in a first pass because the total is printed ahead of the per-table lines.
void printShop(const bench::Shop& shop) {
    long long total = 0;
    for (const auto& [table, n] : shop.tableRows) total += n;
    std::cout << "source: " << total << " rows in " << shop.tableRows.size() << " tables, generated in " << shop.seconds
              << " s\n";
    for (const auto& [table, n] : shop.tableRows) std::cout << "  " << table << " " << n << "\n";
    std::cout << "target, before the lot-state corrections: " << shop.ordens.size() << " production orders with "
              << shop.itensOrdem.size() << " items\n";
}

}  // namespace

int main(int argc, char** argv) {
    bench::ShopSize size;
    std::string csv, generateOnly, owner = "SYSDBA";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference and moves it onto the value, so the loop's own ++i then lands on
        // the next option. With "--scale 0.5 --seed 7", i goes from 1 to 2 here and the loop
        // continues at 3. An option in last place throws instead of reading past argv.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        // Catches both the missing value and the exceptions std::stod and std::stoull throw on
        // text that is no number or is out of range; all end in the usage text and status 2.
        try {
            if (a == "--scale") size.scale = std::stod(value());
            else if (a == "--seed") size.seed = std::stoull(value());
            else if (a == "--csv") csv = value();
            else if (a == "--generate") generateOnly = value();
            else if (a == "--owner") owner = value();
            else return usage();
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return usage();
        }
    }
    if (size.scale <= 0) return usage();

    try {
        // With --generate the run ends after the file is written: no target database is created,
        // and a --csv given alongside has no effect.
        if (!generateOnly.empty()) {
            // The owner is the user of the embedded connection that generates the file; port 0 and
            // the empty password are placeholders.
            ConnectionSettings file{"embedded", 0, generateOnly, owner, ""};
            bench::Shop shop = bench::generateShop(file, size, RD_BENCH_FIXTURES);
            ::chmod(generateOnly.c_str(), 0666);
            printShop(shop);
            return 0;
        }

        std::string user = test::environment("REDODERIVI_TEST_FBUSER");
        ConnectionSettings file{"embedded", 0, test::tempDir("bench") + "/loja.fdb", user.empty() ? "SYSDBA" : user,
                                test::environment("REDODERIVI_TEST_FBPASSWORD")};
        bench::Shop shop = bench::generateShop(file, size, RD_BENCH_FIXTURES);
        printShop(shop);
        // An empty host in the result means there is no server to read through, so the settings
        // that generated the file are reused as the source.
        ConnectionSettings source = test::overServer(file);
        if (source.host.empty()) source = file;
        ::chmod(file.database.c_str(), 0666);
        // "embedded" is a marker in the host field, not a machine name, so host and port are
        // printed only for a real server.
        std::cout << "source read from " << (source.host == "embedded" ? "the embedded engine" : source.host + ":" + std::to_string(source.port))
                  << "\n\n";
        ConnectionSettings target = test::freshTargetDatabase();
        bench::BenchResult result = bench::runBench(source, target, test::tempDir("bench-work"), shop);
        bench::printTable(std::cout, result);
        // Written after the table, so a failure here still leaves the results on the console.
        if (!csv.empty()) bench::writeCsv(csv, result);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "redoderivi-bench: " << e.what() << "\n";
        return 1;
    }
}
