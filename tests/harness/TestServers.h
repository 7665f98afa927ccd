#pragma once

#include "data/ConnectionSettings.h"

#include <string>

namespace rd::test {

// PostgreSQL for the tests: the server named by REDODERIVI_TEST_PGHOST /
// _PGPORT / _PGUSER / _PGPASSWORD, or else a private throwaway cluster that
// this process starts (and stops at exit).
ConnectionSettings postgresServer();

// A new, empty database on that server holding the fixture target schema
// (every tests/fixtures/target/*.sql, in file-name order), plus `extraSql`.
ConnectionSettings freshTargetDatabase(const std::string& extraSql = "");

// A new source database file for the embedded engine holding the fixture
// source DDL (every tests/fixtures/source/*.sql, in file-name order), plus
// the statements of `dataSql` (separated by ';', "SET TERM" understood).
ConnectionSettings freshSourceDatabase(const std::string& dataSql = "");

// The same database reached through a Firebird server on loopback
// (REDODERIVI_TEST_FBHOST/_FBPORT/_FBUSER/_FBPASSWORD); empty host when no
// server is available.
ConnectionSettings overServer(const ConnectionSettings& embedded);

// The statements that put doctors 1 to `n` in a source (for freshSourceDatabase).
std::string sourceDoctors(int n);

// Runs a script of statements on a source file (fixtures and samples).
void runSourceScript(const ConnectionSettings& source, const std::string& script);

// A variable of the environment; empty when unset.
std::string environment(const char* name);

std::string fixturePath(const std::string& relative);  // under tests/fixtures
std::string readFile(const std::string& path);
// A fresh empty folder under the test's temporary area.
std::string tempDir(const std::string& hint);

}  // namespace rd::test
