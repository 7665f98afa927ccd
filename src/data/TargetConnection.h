#pragma once

#include "ConnectionSettings.h"
#include "DbError.h"
#include "Params.h"
#include "ResultSet.h"
#include "ServerWait.h"

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace rd {

// The PostgreSQL target over libpq. Client character set UTF-8, as the texts
// are on this side: a C1 control read from the source travels as it is.
//
// Transaction model: the connection is in auto-commit mode until
// startTransaction(), which opens an explicit transaction (or joins the open
// one). commit() and rollback() end it and return to auto-commit; in
// auto-commit mode they do nothing. A plain "commit work" statement commits
// at the server while this side still counts the transaction as open; the
// statements after it are committed one by one until the next commit() or
// rollback(), which then finds nothing to do.
//
// A connection found lost before a statement is sent (server restarted,
// network gone) is opened again once with the settings it holds. When the
// lost session had a transaction open, its work is gone: the statement fails
// instead and the connection is back in auto-commit mode. A statement that
// may have reached the server is never sent twice. A session opened again
// is given the session settings ("set ...") the lost one had been given.
class TargetConnection {
public:
    TargetConnection();
    ~TargetConnection();
    TargetConnection(const TargetConnection&) = delete;
    TargetConnection& operator=(const TargetConnection&) = delete;

    void connect(const ConnectionSettings& settings);  // throws DbError
    void disconnect();
    bool connected() const;

    // The settings a statement on a closed connection opens it with.
    const ConnectionSettings& settings() const { return settings_; }
    // Closes the connection and keeps `settings` for the next statement.
    void hold(const ConnectionSettings& settings);

    bool autoCommit() const { return autoCommit_; }
    void startTransaction();
    void commit();    // ConfirmarTransacao
    void rollback();
    // The server refused a statement of the open transaction, which then
    // takes no more work: only a rollback ends it. Asked after sync().
    bool transactionAborted() const;

    // Statement text without parameters, sent as it is (several statements
    // separated by ';' allowed). Returns the affected rows of the last one.
    long long exec(const std::string& sql);

    // Statements with :NAME parameters. Each distinct text is prepared at
    // the server once and reused for every later call on this connection.
    ResultSet query(const std::string& sql, const Params& params = {});
    long long execute(const std::string& sql, const Params& params = {});

    // Pipelined writes: an insert or update sent without waiting for its
    // answer. Every other call (query, execute, exec, the transaction calls)
    // first waits for what was sent, except a "commit work" with no
    // transaction at the server, which has nothing to do. A refused statement surfaces as its
    // DbError at that wait, and the target then holds exactly what running
    // the statements one by one would have left: the ones before it as the
    // transaction model commits them, neither it nor any sent after it.
    void send(const std::string& sql, const Params& params = {});
    // The same for a row whose refusal is only left out (a doctor's link to
    // a specialty): in auto-commit, its refusal is undone alone and what was
    // sent after it runs on, so the target holds what running each statement
    // on its own and swallowing that refusal would have left. Inside an open
    // transaction a refusal aborts it, and it surfaces as any other.
    void sendSkippingRefusal(const std::string& sql, const Params& params = {});
    // The statements sent between beginUnit() and endUnit() are one unit (a
    // sale with its formulas and items). In auto-commit a refusal among them
    // undoes the unit's earlier statements too, back to where the unit began
    // (or where its part in that segment began, should a wait have come in
    // between), and a segment is not cut inside a unit. Inside an explicit
    // transaction, and for a refusal that is only left out, nothing changes.
    void beginUnit();
    void endUnit();
    // One row of a unit: an "insert into T (C, ...) values (V, ...)" held and
    // written with the unit's other rows of its text, several per statement:
    // the unit's other statements therefore run before its rows, and must not
    // need them; the rows of each text keep their order, and the texts go in
    // the order first sent. With no transaction at the server, consecutive
    // units go as one block (see closeBlock); inside the caller's transaction
    // the rows of several units go together. Either way a unit is stored
    // whole or not at all, and a refusal leaves what sending each statement
    // on its own leaves. Outside a unit, or for another shape of text (or a
    // table that draws keys or fires triggers), the same as send().
    void sendRow(const std::string& sql, const Params& params = {});
    // Readies a row text before the units that send it: the first sight of a
    // text waits for what was sent, and inside a unit that wait would store
    // the unit's part before it on its own.
    void prepareRow(const std::string& sql);
    // A row that is a unit of its own (a client): written with the rows
    // around it in blocks, and alone when refused.
    void sendRowAlone(const std::string& sql, const Params& params = {});
    // Waits for everything sent; throws the first refusal.
    void sync();
    // The number of the last statement `send` sent (counting from 1 since the
    // object was made), for telling which row a refusal belongs to.
    long long sent() const { return sent_; }

    // Waits for an answer of the server, and statements sent, since connecting.
    struct Stats {
        long long roundTrips = 0;
        long long statements = 0;
        // Rows inserted, updated or deleted whose transaction committed.
        long long rowsStored = 0;
    };
    const Stats& stats() const { return stats_; }

private:
    struct Prepared;
    struct PgResult;
    struct ParamTexts;
    struct Recorded;
    void sendStatement(const std::string& sql, const Params& params, bool skippable);
    void replay(std::vector<Recorded> rest);
    Prepared& prepared(const std::string& sql, const Params& params);
    void deallocate(const std::string& sql);
    PgResult run(const std::string& sql, const Params& params);
    void open();
    void drop();
    void ensureConnected();
    void remember(const std::string& sql);
    [[noreturn]] void lost(const std::string& message, const std::string& sqlState = {});
    struct RowShape;
    struct HeldRow;
    struct BlockStatement;
    bool undoneAlike(const std::string& sql);
    struct Flight;
    void closeBlock(bool wait, bool keepUnit = true);
    std::optional<PgResult> nextAnswer();
    std::optional<DbError> readBlock(bool more);
    void settleFlight();
    void replayBlock(std::vector<BlockStatement> block, bool surface);
    bool sendOne(const std::string& name, const ParamTexts& values, long long number);
    bool sendControl(const char* sql);
    bool sendSavepoint();
    void beginSegment(long long first);
    void sendPrepared(const std::string& name, std::vector<Value> values, long long number, bool skippable);
    bool segmentFull() const;
    void readyToSend();
    RowShape& rowShape(const std::string& sql);
    void prepareShape(RowShape& shape, const Params& params);
    void sendHeldRows();
    void waitFor(bool inTransaction);
    void settle(pg_result* res);

    pg_conn* conn_ = nullptr;
    pg_cancel* cancel_ = nullptr;  // for a stop, from another thread
    ServerWait wait_{Servidor::Destino};
    ConnectionSettings settings_;
    bool autoCommit_ = true;
    std::unordered_map<std::string, std::unique_ptr<Prepared>> prepared_;
    int nextStatementId_ = 0;
    Stats stats_;
    // Sent and not yet answered.
    std::size_t pending_ = 0;
    long long sent_ = 0;
    long long segmentFirst_ = 0;  // number of the segment's first statement
    bool pendingInTransaction_ = false;
    // An auto-commit segment's statements from its first skippable one on,
    // for sending again those after a skipped refusal.
    std::vector<Recorded> recorded_;
    long long rowsUncommitted_ = 0;  // changed inside the open transaction
    // The open unit, and the segment's units: first and last statement.
    bool unitOpen_ = false;
    std::vector<std::pair<long long, long long>> segmentUnits_;
    // For each answer the segment awaits, the statement it belongs to (0: one
    // of this side's own), and the savepoints sent in it.
    std::vector<long long> answerOf_;
    std::size_t savepoints_ = 0;
    // The open unit's rows, held until it ends; and the texts' multi-row forms.
    std::vector<HeldRow> held_;
    std::unordered_map<std::string, std::unique_ptr<RowShape>> shapes_;
    // Units sent as one block (see closeBlock): what it sent and holds, in order.
    bool blockOpen_ = false;
    std::size_t blockUnits_ = 0;
    std::vector<BlockStatement> block_;
    std::vector<Flight> flights_;  // blocks sent and not yet answered
    long long unitId_ = 0;
    long long preparedEpoch_ = 0;  // moves on whenever prepared statements go
    bool replaying_ = false;
    std::string lastFatal_;  // a session's last words, heard while idle
    std::map<std::string, std::string> sessionSettings_;
};

}  // namespace rd
