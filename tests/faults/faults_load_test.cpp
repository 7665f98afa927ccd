// A generated shop through every built area in one run: the rows the
// generator expects in every table the areas write, memory that stays flat
// while an area walks its rows, and nothing left open on either server
// afterwards, as the servers themselves see it.
//
// The shop is small here; REDODERIVI_LOAD_SCALE=3 runs the reference shop
// (about fifteen times as many rows; several minutes).
#include "harness/OwnServers.h"

#include "Bench.h"
#include "Generator.h"
#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/TestServers.h"
#include "migration/engine/Engine.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "migration/engine/RunTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace rd;

namespace {

constexpr double kScaleHere = 0.2;
constexpr long kFlatKb = 50 * 1024;

double loadScale() {
    const std::string text = test::environment("REDODERIVI_LOAD_SCALE");
    if (text.empty()) return kScaleHere;
    std::size_t used = 0;
    double scale = 0;
    try {
        scale = std::stod(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || !(scale > 0)) throw std::invalid_argument("REDODERIVI_LOAD_SCALE is no positive number: " + text);
    return scale;
}

long long scalar(TargetConnection& t, const std::string& sql, const Params& p = {}) {
    return t.query(sql, p).first().at(0).asInt();
}

// From /proc/self/status, in kB; 0 where there is none.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// Starts the kernel's high-water mark of the resident size again from the
// current size.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return !clear.fail();
}

// The resident size of each area as the progress display walks its rows:
// once a tenth of them are done (the area's lookups loaded, its statements
// prepared, its first blocks fetched), and at its peak from there to its
// end. Memory that grows with the rows shows as the difference.
class MemoryWatch {
public:
    struct Area {
        std::string title;
        long long rows = 0;
        long settledKb = 0;  // 0: never got to a tenth
        long peakKb = 0;
    };

    void progress(const ProgressState& s) {
        if (s.title == "Processo Concluído") {
            close();
            return;
        }
        if (s.start != start_) {
            close();
            start_ = s.start;
            areas_.push_back({s.title, s.total});
            open_ = true;
        }
        if (open_ && areas_.back().settledKb == 0 && s.percent >= 10) {
            runPeakKb_ = std::max(runPeakKb_, statusKb("VmHWM"));
            areas_.back().settledKb = statusKb("VmRSS");
            peakResets_ = resetPeak();
        }
    }
    void close() {
        if (!open_) return;
        open_ = false;
        const long hwm = statusKb("VmHWM");
        runPeakKb_ = std::max(runPeakKb_, hwm);
        Area& a = areas_.back();
        if (a.settledKb != 0) a.peakKb = peakResets_ ? hwm : std::max(a.settledKb, statusKb("VmRSS"));
    }
    // The peak of the run, the areas' included.
    long runPeakKb() const { return std::max(runPeakKb_, statusKb("VmHWM")); }
    const std::vector<Area>& areas() const { return areas_; }

private:
    std::vector<Area> areas_;
    std::chrono::system_clock::time_point start_{};
    bool open_ = false;
    bool peakResets_ = false;
    long runPeakKb_ = 0;
};

// The technician's steps in the target before an area, taken as the area's
// progress starts: the run has no pause between areas, and the lots and the
// sales read the group types only after that. Around the passes that rewrite
// the products in place, their versions, to count the rows each rewrote.
// A connection of its own, so that the tool's session stays as it is.
class StepsAtAreas {
public:
    explicit StepsAtAreas(ConnectionSettings target) : target_(std::move(target)) {}

    void progress(const ProgressState& s) {
        auto it = kAreaOfTitle.find(s.title);
        if (it == kAreaOfTitle.end() || s.start == lastStart_) return;
        lastStart_ = s.start;
        const std::string& option = it->second;
        seen.insert(option);
        TargetConnection& t = connection();
        countRewritten();
        bench::beforeArea(option, t);
        if (rewritesProducts(option)) {
            bench::snapshotVersions(t, "produto");
            pass_ = option;
        }
    }
    // After the run: the last pass's rows, and the connection let go.
    void finish() {
        countRewritten();
        side_.reset();
    }
    static bool rewritesProducts(const std::string& option) {
        auto it = bench::writtenByArea().find(option);
        if (it == bench::writtenByArea().end()) return false;
        for (const bench::Written& w : it->second)
            if (w.table == "produto (rewritten)") return true;
        return false;
    }

    // The areas whose progress title the run showed.
    std::set<std::string> seen;
    std::map<std::string, long long> rewritten;
    // Titles as the areas show them.
    inline static const std::map<std::string, std::string> kAreaOfTitle = {
        {"Importar Lote", "cb_Lote"},
        {"Importar Vendas", "cb_venda"},
        {"Atualizar Preços de Produtos", "cb_atualizapreco"},
        {"Acertar Descrição Rotulo", "cb_descricaorotulo"},
        {"Acertar Descrição Produto", "cb_DescricaoProduto"},
        {"Acertar Custo/Venda Produto", "cb_CustoVendaProduto"},
        {"Acertar Estoque Minimo", "cb_estoqueminimo"},
    };

private:
    TargetConnection& connection() {
        if (!side_) {
            side_.emplace();
            side_->connect(target_);
        }
        return *side_;
    }
    // Nothing but the passes rewrites products after the sales, and a pass
    // writes only after its progress starts.
    void countRewritten() {
        if (pass_.empty()) return;
        rewritten[pass_] = bench::keepRewritten(connection(), "produto", pass_ + "_rewritten");
        pass_.clear();
    }

    ConnectionSettings target_;
    std::optional<TargetConnection> side_;
    std::chrono::system_clock::time_point lastStart_{};
    std::string pass_;
};

// The target database goes when the test ends, whatever it held.
struct DropAtEnd {
    ConnectionSettings db;
    ~DropAtEnd() {
        try {
            ConnectionSettings server = test::postgresServer();
            TargetConnection c;
            c.connect(server);
            c.exec("DROP DATABASE IF EXISTS \"" + db.database + "\" WITH (FORCE)");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the load test's target %s stays: %s\n", db.database.c_str(), e.what());
        }
    }
};

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(Load, EveryBuiltAreaInOneRunFlatAndLeavingNothingOpen) {
    const double scale = loadScale();
    const auto started = std::chrono::steady_clock::now();
    std::string user = test::environment("REDODERIVI_TEST_FBUSER");
    ConnectionSettings file{"embedded", 0, test::tempDir("carga") + "/loja.fdb", user.empty() ? "SYSDBA" : user,
                            test::environment("REDODERIVI_TEST_FBPASSWORD")};
    bench::Shop shop = bench::generateShop(file, {scale, 3}, RD_BENCH_FIXTURES);
    std::printf("scale %g: shop generated in %.1f s\n", scale, shop.seconds);
    ConnectionSettings sourceDb = test::overServer(file);
    const bool overServer = !sourceDb.host.empty();
    if (!overServer) sourceDb = file;

    ConnectionSettings targetDb = test::freshTargetDatabase();
    DropAtEnd drop{targetDb};
    SourceConnection source;
    source.connect(sourceDb);
    TargetConnection target;
    target.connect(targetDb);
    Options options = Options::defaults();
    bench::Technician ui(options);
    const std::string workDir = test::tempDir("carga-trabalho");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(workDir);
    MigrationLog log(workDir + "/InfoMigracao.log");
    log.CarregarLog();
    Engine engine(target, source, ui, log);

    // The target as the tool prepares it, before any area: the rows the
    // areas add are counted from here.
    ui.answers = {true};  // the first clean-up of a fresh target
    ASSERT_TRUE(MigrationControl(target, ui).PrepararBancoDestino());
    ui.answers.clear();
    std::set<std::string> tables;
    for (const auto& [option, written] : bench::writtenByArea())
        for (const bench::Written& w : written)
            if (w.table.find(' ') == std::string::npos) tables.insert(w.table);
    std::map<std::string, long long> before;
    for (const std::string& table : tables) before[table] = scalar(target, "select count(*) from data." + table);

    // The groups in a run of their own, as a technician does it: the
    // window fills the group edits from them when the other boxes are checked.
    options.setChecked("cb_Grupo", true);
    ASSERT_EQ(engine.btnIniciarClick(options), 0) << ::testing::PrintToString(ui.messages);
    std::set<std::string> ran = {"cb_Grupo"};

    // Then every other area the shop can run, in one run.
    options = bench::optionsForEveryArea(engine, target);
    for (const RunRow& row : runTable())
        if (options.checked(row.option)) ran.insert(row.option);
    EXPECT_TRUE(ran.count("cb_venda") && ran.count("cb_LoteUso") && ran.count("cb_AcertaSinonimo"));
    ui.messages.clear();
    ui.questions.clear();
    MemoryWatch memory;
    StepsAtAreas steps(targetDb);
    ui.onProgress = [&](const ProgressState& s) {
        steps.progress(s);
        memory.progress(s);
    };
    const long beforeRunKb = statusKb("VmRSS");
    resetPeak();
    const auto runStarted = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.btnIniciarClick(options), 0) << ::testing::PrintToString(ui.messages);
    const double runSeconds = secondsSince(runStarted);
    ui.onProgress = nullptr;
    steps.finish();
    std::filesystem::current_path(previous);
    // Said only at the end; the groups the formulas ask for are on the pages.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Processo concluído"});
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Deseja visualizar o arquivo de log?"});
    for (const auto& [title, option] : StepsAtAreas::kAreaOfTitle)
        EXPECT_TRUE(!ran.count(option) || steps.seen.count(option)) << "no progress titled " << title;

    // Every table the areas write holds the rows the shop expects of them.
    std::map<std::string, long long> want;
    for (const std::string& option : ran) {
        auto it = bench::writtenByArea().find(option);
        if (it == bench::writtenByArea().end()) continue;
        for (const bench::Written& w : it->second) {
            const long long n = shop.expectedWritten.at(w.key);
            if (w.table == "produto (rewritten)")
                EXPECT_EQ(steps.rewritten[option], n) << option << ": products rewritten";
            else
                want[w.table] += n;
        }
    }
    for (const auto& [table, n] : want) {
        const long long now = scalar(target, "select count(*) from data." + table);
        // The forms' area empties its table before it writes.
        const long long added = table == "formafarmaceutica" ? now : now - before[table];
        EXPECT_EQ(added, n) << table;
    }
    // The one product the areas write beside the source's is the sales' placeholder.
    EXPECT_EQ(scalar(target,
                     "select count(*) from data.produto where codigogrupo = :G and codigoproduto = :P "
                     "and descricaoproduto = :D",
                     {{"G", 1}, {"P", 1000000}, {"D", "EXCLUIDO"}}),
              1);

    // Flat memory: no area's resident size grows with the rows it walks.
    long long rowsWalked = 0;
    std::printf("%-36s %10s %10s %10s %8s\n", "area", "rows", "at 10% MB", "peak MB", "growth");
    for (const MemoryWatch::Area& a : memory.areas()) {
        if (a.settledKb == 0) continue;
        rowsWalked += a.rows;
        const long growth = a.peakKb - a.settledKb;
        std::printf("%-36s %10lld %10.1f %10.1f %8.1f\n", a.title.c_str(), a.rows, a.settledKb / 1024.0, a.peakKb / 1024.0,
                    growth / 1024.0);
        EXPECT_LT(growth, kFlatKb) << a.title << ": memory grows with its " << a.rows << " rows";
    }
    std::printf("run of every area: %.1f s; resident %ld MB before it, peak %ld MB during it; %lld rows walked\n",
                runSeconds, beforeRunKb / 1024, memory.runPeakKb() / 1024, rowsWalked);

    // The target: no client session of this database busy or inside a
    // transaction (the server's own autovacuum workers may be at work),
    // and the tool's own session holds one prepared statement per distinct
    // text it ran, not one per row.
    {
        TargetConnection monitor;
        monitor.connect(targetDb);
        ResultSet busy = monitor.query(
            "select pid, state, query from pg_stat_activity where datname = current_database() "
            "and pid <> pg_backend_pid() and backend_type = 'client backend' and state <> 'idle'");
        EXPECT_EQ(busy.rowCount(), 0u) << busy.rowCount() << " busy, first: "
                                       << (busy.empty() ? "" : busy.first().at(2).asText());
        EXPECT_EQ(scalar(monitor, "select count(*) from pg_stat_activity where datname = current_database() "
                                  "and pid <> pg_backend_pid() and backend_type = 'client backend'"),
                  1);
    }
    const long long prepared = scalar(target, "select count(*) from pg_prepared_statements");
    const long long written = scalar(target, "select count(*) from data.itemformulavenda") +
                              scalar(target, "select count(*) from data.cliente") +
                              scalar(target, "select count(*) from data.paciente");
    std::printf("%lld prepared statements after %lld rows of people and sale items\n", prepared, written);
    EXPECT_LT(prepared, 300) << "prepared statements grow with the rows (" << written << " written)";
    EXPECT_TRUE(target.autoCommit());

    // The source: the tool's attachment runs no statement and holds no
    // transaction once the run is over.
    if (overServer) {
        SourceConnection monitor;
        monitor.connect(sourceDb);
        std::vector<long long> tool = test::otherAttachments(monitor);
        ASSERT_EQ(tool.size(), 1u);
        Params id{{"ID", tool[0]}};
        EXPECT_EQ(monitor.query("select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = :ID and MON$STATE <> 0", id)
                      .first().at(0).asInt(), 0);
        EXPECT_EQ(monitor.query("select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = :ID", id)
                      .first().at(0).asInt(), 0);
    }
    std::printf("scale %g: %.1f s in all\n", scale, secondsSince(started));
}
