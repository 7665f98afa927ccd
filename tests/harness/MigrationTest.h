#pragma once

#include "data/MigrationControl.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "migration/engine/Context.h"
#include "migration/engine/MigrationLog.h"
#include "migration/engine/Options.h"
#include "ScriptedUI.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace rd::test {

// One migration area against real databases, left as a run leaves them just
// before its first area: both sides connected, the target prepared with the
// first clean-up answered Yes, and the person's records emptied so that a test
// sees only what the area itself shows.
template <class UI = ScriptedUI>
class MigrationTest : public ::testing::Test {
protected:
    // `code` is the area's functionality code in the control table.
    MigrationTest(const std::string& hint, int code) : log(tempDir(hint) + "/InfoMigracao.log"), code_(code) {}

    void TearDown() override {
        if (!previousDir_.empty()) std::filesystem::current_path(previousDir_);
    }

    // `targetSql` goes into the new target before the preparation.
    void open(const std::string& sourceData, const std::string& targetSql = "") {
        openWith(freshSourceDatabase(sourceData), targetSql);
    }
    void openWith(const ConnectionSettings& sourceDb, const std::string& targetSql = "") {
        source.connect(sourceDb);
        targetSettings = freshTargetDatabase(targetSql);
        target.connect(targetSettings);
        ui.answers = {true};
        ASSERT_TRUE(MigrationControl(target, ui).PrepararBancoDestino());
        ui.messages.clear();
        ui.banners.clear();
        ui.progressLog.clear();
    }
    // For areas whose tables the first clean-up empties: their rows go in
    // after the preparation.
    void openThenAddRows(const std::string& sourceData, const std::string& targetRows = "") {
        openThenAddRows(freshSourceDatabase(sourceData), targetRows);
    }
    void openThenAddRows(const ConnectionSettings& sourceDb, const std::string& targetRows = "") {
        openWith(sourceDb);
        if (!testing::Test::HasFatalFailure() && !targetRows.empty())
            target.exec("SET search_path = data; " + targetRows);
    }
    void close() {
        target.disconnect();
        source.disconnect();
    }

    // For areas that write files beside the log (VERIFICAR.TXT).
    std::string useTempWorkingDirectory(const std::string& hint) {
        previousDir_ = std::filesystem::current_path();
        std::string dir = tempDir(hint);
        std::filesystem::current_path(dir);
        return dir;
    }

    long long scalar(const std::string& sql) { return target.query(sql).first().at(0).asInt(); }
    // The area's log entry: its last three lines.
    std::vector<std::string> block() const {
        const auto& l = log.lines();
        return std::vector<std::string>(l.end() - std::min<std::size_t>(l.size(), 3), l.end());
    }
    bool logHas(const std::string& line) const {
        return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
    }
    bool imported() { return MigrationControl(target, ui).FuncionalidadeImportada(code_); }
    bool progressStarted(const std::string& title, const std::string& total) const {
        return std::any_of(ui.progressLog.begin(), ui.progressLog.end(), [&](const ProgressState& s) {
            return s.title == title && s.totalText == total;
        });
    }

    ConnectionSettings targetSettings;
    SourceConnection source;
    TargetConnection target;
    UI ui;
    MigrationLog log;
    Options options = Options::defaults();
    Context ctx{target, source, ui, log, options};

private:
    int code_;
    std::filesystem::path previousDir_;
};

}  // namespace rd::test
