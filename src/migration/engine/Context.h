#pragma once

namespace rd {

class TargetConnection;
class SourceConnection;
class UserInterface;
class MigrationLog;
class Options;

// Everything a migration routine works with.
struct Context {
    TargetConnection& target;
    SourceConnection& source;
    UserInterface& ui;
    MigrationLog& log;
    Options& options;
    int failures = 0;  // migrations that took their failure path in this run
};

}  // namespace rd
