#pragma once

#include "ConnectionSettings.h"
#include "Params.h"
#include "ResultSet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rd {

// A source select walked in order without holding its rows: memory stays
// flat however large the area. Move-only; closing it ends its transaction,
// unless it reads in the connection's snapshot (which it then leaves open).
class SourceCursor {
public:
    struct Impl;
    explicit SourceCursor(std::unique_ptr<Impl> impl);
    SourceCursor(SourceCursor&&) noexcept;
    SourceCursor& operator=(SourceCursor&&) noexcept;
    ~SourceCursor();

    const std::vector<std::string>& columns() const;
    // How many rows the statement gives, without fetching them (a count of
    // the same statement, seen by the same transaction as the walk).
    long long count();
    // The next rows, at most `max`; an empty set at the end.
    ResultSet fetch(std::size_t max);
    // Row by row: false at the end; row() stays valid until the next call.
    bool next();
    Row row() const;

private:
    ResultSet fetchBlock(std::size_t max);
    bool nextRow();
    std::unique_ptr<Impl> impl_;
};

// The Firebird source over the Firebird client library, client character set
// WIN1252; texts are converted to and from UTF-8 here. The tool only reads.
//
// A host of "embedded" (any case) or an empty host opens the database as a
// local file with the embedded engine; any other host connects to the server
// as "host/port:path" (port 0 leaves the port out).
class SourceConnection {
public:
    SourceConnection();
    ~SourceConnection();
    SourceConnection(const SourceConnection&) = delete;
    SourceConnection& operator=(const SourceConnection&) = delete;

    // Keeps `settings` even when connecting fails: a statement issued while
    // the connection is closed first opens it with the settings it holds.
    void connect(const ConnectionSettings& settings);  // throws DbError
    void disconnect();
    bool connected() const;

    // A select with :NAME parameters (each occurrence bound by name), fully
    // fetched. Runs in its own read-only transaction.
    ResultSet query(const std::string& sql, const Params& params = {});

    // The same select as a cursor: rows are fetched as they are walked.
    SourceCursor open(const std::string& sql, const Params& params = {});

    // Until the matching endSnapshot(), every read (query(), each cursor
    // opened and its count) runs in one read-only snapshot transaction: an
    // area's statements see the source as it stood at the first of them,
    // whatever the shop commits meanwhile, so streams walked in step agree.
    // Pairs nest; the outermost one decides. Cursors still open on the
    // snapshot at its end are closed. A connection lost meanwhile takes the
    // snapshot with it: the next read starts a new one on the new attachment.
    void beginSnapshot();
    void endSnapshot();
    bool inSnapshot() const;

    // beginSnapshot() to the end of a scope.
    class Snapshot {
    public:
        explicit Snapshot(SourceConnection& source) : source_(source) { source_.beginSnapshot(); }
        ~Snapshot() { source_.endSnapshot(); }
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        SourceConnection& source_;
    };

    // Called each time a cursor has opened at the server, with its statement
    // as given: the tests change the source between two opens from here.
    void setOpenedHook(std::function<void(const std::string& sql)> hook);

    // Prepares a statement at the server without running it, in a read-only
    // transaction that is rolled back: a table or column the server does not
    // know is refused here (throws DbError). :NAME parameters need no values.
    void prepareOnly(const std::string& sql);

    // DDL or DML for building fixtures and samples, committed at once.
    void executeImmediate(const std::string& sql, const Params& params = {});

    // Creates a new database file (fixtures and the demo sample), dialect 3,
    // default character set WIN1252. Leaves this connection connected to it.
    void createDatabase(const ConnectionSettings& settings);

    static bool isEmbeddedHost(const std::string& host);

    // Since the connection object was made. `statements`: statements run at
    // the server (query, executeImmediate, each cursor opened and each count
    // of a cursor). `fetches`: requests for rows of a cursor (each fetch()
    // call, and each block that next() reads ahead); a query() is one
    // statement and no fetch.
    struct Stats {
        long long statements = 0;
        long long fetches = 0;
    };
    Stats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rd
