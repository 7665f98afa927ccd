#include "SourceConnection.h"

#include "ConnectionFailure.h"
#include "DbError.h"
#include "FirebirdSqlda.h"
#include "FirebirdStatus.h"
#include "ServerWait.h"
#include "ReadAhead.h"
#include "Win1252.h"

#include <ibase.h>

#include <cctype>
#include <clocale>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
// The Firebird client, and later its embedded engine, build their file-name
// converters from the character type in force when they load; in the "C"
// locale that is ASCII, and every accented path is refused. The program's
// texts are UTF-8, so the character type is made UTF-8 before any library
// initialises (the executable's pre-initialisers run first).
namespace {
void utf8CharacterType() {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
}
__attribute__((section(".preinit_array"), used)) void (*const kUtf8CharacterType)() = utf8CharacterType;
}  // namespace
#endif

namespace rd {
namespace {

constexpr unsigned short kDialect = 3;
constexpr const char* kCharset = "WIN1252";

// Database parameter block: the connection's user, password and client
// character set, plus the creation items when a database is made.
class Dpb {
public:
    Dpb() { bytes_.push_back(isc_dpb_version1); }
    void text(char item, const std::string& value) {
        if (value.empty()) return;
        std::size_t n = value.size() > 255 ? 255 : value.size();
        bytes_.push_back(item);
        bytes_.push_back(static_cast<char>(n));
        bytes_.append(value, 0, n);
    }
    void flag(char item) {
        bytes_.push_back(item);
        bytes_.push_back(0);
    }
    void byte(char item, unsigned char value) {
        bytes_.push_back(item);
        bytes_.push_back(1);
        bytes_.push_back(static_cast<char>(value));
    }
    const char* data() const { return bytes_.data(); }
    short size() const { return static_cast<short>(bytes_.size()); }

private:
    std::string bytes_;
};

Dpb connectionDpb(const ConnectionSettings& s) {
    Dpb dpb;
    // The program's texts are UTF-8: said so, a path with accents names the
    // same file for the embedded engine and for a server on any system.
    dpb.flag(isc_dpb_utf8_filename);
    dpb.text(isc_dpb_user_name, s.user);
    dpb.text(isc_dpb_password, s.password);
    dpb.text(isc_dpb_lc_ctype, kCharset);
    return dpb;
}

std::string databasePath(const ConnectionSettings& s) {
    if (SourceConnection::isEmbeddedHost(s.host)) return s.database;
    std::string path = s.host;
    if (s.port != 0) path += "/" + std::to_string(s.port);
    return path + ":" + s.database;
}

enum class Access { Read, Write, Snapshot };

// Statements run in a transaction of their own, rolled back unless committed.
// A cursor reads in a snapshot, so that its count and its walk see the same rows.
class Transaction {
public:
    Transaction(isc_db_handle* db, Access access) {
        static const char kRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                     isc_tpb_rec_version, isc_tpb_wait};
        static const char kWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_wait};
        static const char kSnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
        const char* tpb = access == Access::Read ? kRead : access == Access::Write ? kWrite : kSnapshot;
        auto size = static_cast<unsigned short>(access == Access::Snapshot ? sizeof kSnapshot : sizeof kRead);
        ISC_STATUS_ARRAY status;
        isc_start_transaction(status, &handle_, 1, db, size, tpb);
        firebird::check(status);
    }
    ~Transaction() {
        if (handle_) {
            ISC_STATUS_ARRAY status;
            isc_rollback_transaction(status, &handle_);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    isc_tr_handle* handle() { return &handle_; }
    void commit() {
        ISC_STATUS_ARRAY status;
        isc_commit_transaction(status, &handle_);
        firebird::check(status);
    }

private:
    isc_tr_handle handle_ = 0;
};

class Statement {
public:
    explicit Statement(isc_db_handle* db) {
        ISC_STATUS_ARRAY status;
        isc_dsql_allocate_statement(status, db, &handle_);
        firebird::check(status);
    }
    ~Statement() {
        if (handle_) {
            ISC_STATUS_ARRAY status;
            isc_dsql_free_statement(status, &handle_, DSQL_drop);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    isc_stmt_handle* handle() { return &handle_; }

    int type() {
        static const char items[] = {isc_info_sql_stmt_type};
        char buffer[16] = {};
        ISC_STATUS_ARRAY status;
        isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof buffer, buffer);
        firebird::check(status);
        if (buffer[0] != isc_info_sql_stmt_type) return 0;
        short length = static_cast<short>(isc_vax_integer(buffer + 1, 2));
        return static_cast<int>(isc_vax_integer(buffer + 3, length));
    }

private:
    isc_stmt_handle handle_ = 0;
};

// A prepared statement with its output area, kept across transactions.
struct Prepared {
    explicit Prepared(isc_db_handle* db) : stmt(db) {}
    Statement stmt;
    firebird::Sqlda out;
    int type = 0;
};

std::unique_ptr<Prepared> prepare(isc_db_handle* db, Transaction& tr, const std::string& text) {
    auto p = std::make_unique<Prepared>(db);
    ISC_STATUS_ARRAY status;
    isc_dsql_prepare(status, tr.handle(), p->stmt.handle(), 0, text.c_str(), kDialect, p->out.get());
    firebird::check(status);
    if (p->out.tooSmall()) {
        p->out.reserve(p->out.size());
        isc_dsql_describe(status, p->stmt.handle(), kDialect, p->out.get());
        firebird::check(status);
    }
    p->out.allocateColumns();
    p->type = p->stmt.type();
    return p;
}

bool isSelect(const Prepared& p) {
    return p.type == isc_info_sql_stmt_select || p.type == isc_info_sql_stmt_select_for_upd;
}

std::vector<std::string> columnNames(const firebird::Sqlda& out) {
    std::vector<std::string> names;
    for (int i = 0; i < out.size(); ++i) names.push_back(out.columnName(i));
    return names;
}

std::vector<Value> rowValues(const firebird::Sqlda& out, isc_db_handle* db, Transaction& tr) {
    std::vector<Value> row;
    row.reserve(static_cast<std::size_t>(out.size()));
    for (int i = 0; i < out.size(); ++i) row.push_back(out.value(i, db, tr.handle()));
    return row;
}

// Opens the statement's server cursor.
void openCursor(Prepared& p, Transaction& tr, firebird::Sqlda& in, bool hasInput) {
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, tr.handle(), p.stmt.handle(), kDialect, hasInput ? in.get() : nullptr);
    firebird::check(status);
}

// The next row into the output area; false at the end.
bool fetchRow(Prepared& p) {
    ISC_STATUS_ARRAY status;
    ISC_STATUS rc = isc_dsql_fetch(status, p.stmt.handle(), kDialect, p.out.get());
    if (rc == 100) return false;
    firebird::check(status);
    return true;
}

// Closes an open cursor however the fetch ends, so that the statement can
// run again.
class CursorGuard {
public:
    explicit CursorGuard(isc_stmt_handle* stmt) : stmt_(stmt) {}
    ~CursorGuard() {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, stmt_, DSQL_close);
    }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    isc_stmt_handle* stmt_;
};

// A statement text with its :NAME parameters turned into positional marks,
// and the value for each mark in order.
struct Bound {
    std::string text;
    std::vector<Value> values;
};

Bound bindNamed(const std::string& sql, const Params& params) {
    Bound b;
    // Without values the text goes as written: in PSQL bodies (EXECUTE
    // BLOCK, procedures) ":name" is a variable, not a parameter.
    b.text = sql;
    if (!params.empty()) {
        ParsedStatement parsed = parseNamedParameters(sql, Placeholder::Question);
        std::vector<Value> resolved = params.resolve(parsed.names);
        b.values.reserve(parsed.occurrences.size());
        for (std::size_t index : parsed.occurrences) b.values.push_back(resolved.at(index));
        b.text = parsed.text;
    }
    b.text = win1252::fromUtf8(b.text);
    return b;
}

// The statement inside a derived table, for counting its rows at the server.
// The column list names every column, so unnamed and repeated ones count
// too; the line breaks keep a trailing line comment from hiding the close.
std::string countingText(const std::string& text, int columns) {
    std::size_t end = text.find_last_not_of(" \t\r\n;");
    std::string body = text.substr(0, end == std::string::npos ? 0 : end + 1);
    std::string list;
    for (int i = 1; i <= columns; ++i) list += (i > 1 ? ",C" : "C") + std::to_string(i);
    return "SELECT COUNT(*) FROM (\n" + body + "\n) AS RD_CONTAGEM (" + list + ")";
}

class CursorState;

// What a connection and its cursors share: the attachment, the cursors
// still open on it (closed with it), the snapshot the reads share while one
// is asked for, and the counters.
struct Link {
    isc_db_handle db = 0;
    const ConnectionSettings* settings = nullptr;  // for telling the person which server was lost
    // The server went away under this attachment: the next statement opens
    // a new one instead of failing on the dead one for the rest of the program.
    bool lost = false;
    std::set<CursorState*> cursors;
    int snapshotDepth = 0;
    std::unique_ptr<Transaction> snapshot;  // started by the first read inside
    SourceConnection::Stats stats;
    ServerWait wait{Servidor::Origem};

    // The transaction a read runs in when it runs in the shared snapshot;
    // null outside one.
    Transaction* sharedSnapshot() {
        if (snapshotDepth == 0) return nullptr;
        if (!snapshot) snapshot = std::make_unique<Transaction>(&db, Access::Snapshot);
        return snapshot.get();
    }
    void closeSnapshot();

    // The client is used by one thread at a time per attachment: the
    // cursors' readers and this connection's own statements take turns here.
    // Never held while a reader is waited for.
    std::mutex client;
};

// Connection exceptions (SQLSTATE class 08): the network broke or the
// server shut the attachment down.
template <class F>
auto watchingLink(Link* link, F&& f) {
    try {
        return f();
    } catch (const ConnectionFailure&) {
        throw;
    } catch (const DbError& e) {
        if (!link || e.sqlState().rfind("08", 0) != 0) throw;
        link->lost = true;
        throw ConnectionFailure(Servidor::Origem, link->settings ? *link->settings : ConnectionSettings{}, e.what(),
                                true, e.sqlState());
    }
}

// One cursor's walk: its own statement, in the connection's shared snapshot
// or else in a snapshot transaction of its own, so that it goes on while
// other statements and cursors run on the same attachment.
class CursorState {
public:
    CursorState(Link& link, Bound bound) : link_(&link), bound_(std::move(bound)) {
        ServerWait::Scope waiting(link.wait);
        tr_ = link.sharedSnapshot();
        if (!tr_) {
            own_ = std::make_unique<Transaction>(&link.db, Access::Snapshot);
            tr_ = own_.get();
        }
        walk_ = prepare(&link.db, *tr_, bound_.text);
        if (!isSelect(*walk_)) throw DbError("Um cursor da origem só percorre um SELECT");
        columns_ = columnNames(walk_->out);
        in_.bind(bound_.values);
        ++link.stats.statements;
        openCursor(*walk_, *tr_, in_, !bound_.values.empty());
        walking_ = true;
        link.cursors.insert(this);
    }
    ~CursorState() { close(); }
    CursorState(const CursorState&) = delete;
    CursorState& operator=(const CursorState&) = delete;

    const std::vector<std::string>& columns() const { return columns_; }

    long long count() {
        if (counted_ < 0) {
            require();
            std::lock_guard<std::mutex> lock(link_->client);
            counted_ = countRows();
        }
        return counted_;
    }

    // Adds at most `max` rows to `out`; fewer only at the end. The rows are
    // read ahead on a thread of the cursor's own from the first call on, so
    // the server is read while the walk writes; a failure of that reading
    // surfaces here, at the call that asks for the row it stopped at.
    void read(ResultSet& out, std::size_t max) {
        require();
        ServerWait::Scope waiting(link_->wait);
        if (!ahead_)
            ahead_ = std::make_unique<ReadAhead>(
                [this](ReadAhead::Rows& rows, std::size_t n, const std::atomic<bool>& stop) {
                    return produce(rows, n, stop);
                },
                kAheadRows, kAheadBlocks);
        ahead_->take(out, max);
    }

    Link* link() const { return link_; }
    bool readsIn(const Transaction* tr) const { return tr_ == tr; }

    void countFetch() {
        require();
        ++link_->stats.fetches;
    }

    void require() const {
        if (!link_) throw DbError("O cursor da origem foi fechado com a conexão");
    }

    // The connection is closing: the statement and the transaction go first.
    void close() {
        if (!link_) return;
        ahead_.reset();
        {
            std::lock_guard<std::mutex> lock(link_->client);
            walk_.reset();
            own_.reset();
            tr_ = nullptr;
        }
        link_->cursors.erase(this);
        link_ = nullptr;
    }

private:
    // Rows read ahead: a few blocks per cursor, so that the next block is
    // there when the walk asks, and memory stays flat.
    static constexpr std::size_t kAheadRows = 256;
    static constexpr std::size_t kAheadBlocks = 3;

    // On the reader's thread: the next rows of the walk, the attachment
    // taken row by row so that the other statements of the connection go
    // in between.
    bool produce(ReadAhead::Rows& rows, std::size_t max, const std::atomic<bool>& stop) {
        while (rows.size() < max) {
            if (stop || !walking_) return false;
            std::lock_guard<std::mutex> lock(link_->client);
            if (!fetchRow(*walk_)) {
                finishWalk();
                return false;
            }
            rows.push_back(rowValues(walk_->out, &link_->db, *tr_));
        }
        return true;
    }

    void finishWalk() {
        walking_ = false;
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, walk_->stmt.handle(), DSQL_close);
    }

    long long countRows() {
        require();
        ServerWait::Scope waiting(link_->wait);
        std::unique_ptr<Prepared> counter;
        try {
            counter = prepare(&link_->db, *tr_, countingText(bound_.text, walk_->out.size()));
        } catch (const DbError&) {
            // A form the server takes on its own but not inside a derived
            // table (a WITH, a lock clause): walked to the end in the same
            // snapshot, rows dropped as they come.
            return countByWalking();
        }
        ++link_->stats.statements;
        openCursor(*counter, *tr_, in_, !bound_.values.empty());
        CursorGuard guard(counter->stmt.handle());
        if (!fetchRow(*counter)) return 0;
        return counter->out.value(0, &link_->db, tr_->handle()).asInt();
    }

    long long countByWalking() {
        std::unique_ptr<Prepared> again = prepare(&link_->db, *tr_, bound_.text);
        ++link_->stats.statements;
        openCursor(*again, *tr_, in_, !bound_.values.empty());
        CursorGuard guard(again->stmt.handle());
        long long rows = 0;
        while (fetchRow(*again)) ++rows;
        return rows;
    }

    Link* link_;
    Bound bound_;
    Transaction* tr_ = nullptr;
    std::unique_ptr<Transaction> own_;
    std::unique_ptr<Prepared> walk_;
    firebird::Sqlda in_;
    std::vector<std::string> columns_;
    bool walking_ = false;
    long long counted_ = -1;
    std::unique_ptr<ReadAhead> ahead_;
};

// The cursors reading in the snapshot go first; a read-only snapshot has
// nothing to keep, and a dead attachment's refusal to roll back is no news.
void Link::closeSnapshot() {
    if (!snapshot) return;
    for (auto it = cursors.begin(); it != cursors.end();) {
        CursorState* c = *it++;
        if (c->readsIn(snapshot.get())) c->close();
    }
    std::lock_guard<std::mutex> lock(client);
    snapshot.reset();
}

}  // namespace

struct SourceConnection::Impl {
    Link link;
    // What the connection holds until it is first given settings.
    ConnectionSettings settings{"localhost", 3060, "", "", ""};
    Impl() { link.settings = &settings; }
    // Selects with parameters by statement text: a migration may run the
    // same lookup per row. One-off selects are not kept.
    std::unordered_map<std::string, std::unique_ptr<Prepared>> selects;
    std::function<void(const std::string&)> openedHook;

    isc_db_handle& db() { return link.db; }

    void attach() {
        std::string path = databasePath(settings);
        Dpb dpb = connectionDpb(settings);
        ISC_STATUS_ARRAY status;
        isc_db_handle handle = 0;
        {
            ServerWait::Scope waiting(link.wait);
            isc_attach_database(status, 0, path.c_str(), &handle, dpb.size(), dpb.data());
        }
        try {
            firebird::check(status);
        } catch (const DbError& e) {
            throw ConnectionFailure(Servidor::Origem, settings, e.what(), false, e.sqlState());
        }
        link.db = handle;
        cancellable();
    }

    // A stop cancels the attachment's running request from another thread.
    void cancellable() {
        link.wait.setCancel([handle = link.db]() mutable {
            ISC_STATUS_ARRAY status;
            fb_cancel_operation(status, &handle, fb_cancel_raise);
        });
    }

    // A statement on a closed connection first opens it with the settings it
    // holds; so does one on an attachment whose server was lost.
    void requireConnection() {
        if (link.db && link.lost) detach();
        link.lost = false;
        if (!link.db) attach();
    }

    void detach() {
        // The cursors first: their readers stop before anything is freed.
        while (!link.cursors.empty()) (*link.cursors.begin())->close();
        selects.clear();
        link.snapshot.reset();
        if (!link.db) return;
        link.wait.setCancel(nullptr);
        ISC_STATUS_ARRAY status;
        isc_detach_database(status, &link.db);
        // A broken link leaves the handle to the client library; it is ours no more.
        link.db = 0;
    }

    ResultSet run(const std::string& sql, const Params& params, bool readOnly) {
        requireConnection();
        ServerWait::Scope waiting(link.wait);
        std::lock_guard<std::mutex> lock(link.client);
        Bound bound = bindNamed(sql, params);
        const std::string& text = bound.text;
        // DDL finds no table held in use by a prepared select of this connection.
        if (!readOnly) selects.clear();

        const bool keep = readOnly && !bound.values.empty();
        std::optional<Transaction> own;
        Transaction* shared = readOnly ? link.sharedSnapshot() : nullptr;
        if (!shared) own.emplace(&link.db, readOnly ? Access::Read : Access::Write);
        Transaction& tr = shared ? *shared : *own;
        std::unique_ptr<Prepared> oneOff;
        Prepared* p = nullptr;
        if (keep) {
            auto it = selects.find(text);
            if (it != selects.end()) p = it->second.get();
        }
        if (!p) {
            oneOff = prepare(&link.db, tr, text);
            p = oneOff.get();
            if (keep) p = selects.emplace(text, std::move(oneOff)).first->second.get();
        }
        ResultSet result;
        try {
            result = execute(*p, tr, bound.values);
        } catch (...) {
            if (keep) selects.erase(text);
            throw;
        }
        if (own) own->commit();
        return result;
    }

    ResultSet execute(Prepared& p, Transaction& tr, const std::vector<Value>& values) {
        firebird::Sqlda in;
        in.bind(values);
        XSQLDA* input = values.empty() ? nullptr : in.get();
        ISC_STATUS_ARRAY status;
        ResultSet result;
        ++link.stats.statements;
        if (isSelect(p)) {
            result = ResultSet(columnNames(p.out));
            openCursor(p, tr, in, !values.empty());
            CursorGuard cursor(p.stmt.handle());
            while (fetchRow(p)) result.addRow(rowValues(p.out, &link.db, tr));
        } else if (p.out.size() > 0) {
            // EXECUTE PROCEDURE and RETURNING give a single row.
            result = ResultSet(columnNames(p.out));
            isc_dsql_execute2(status, tr.handle(), p.stmt.handle(), kDialect, input, p.out.get());
            firebird::check(status);
            result.addRow(rowValues(p.out, &link.db, tr));
        } else {
            isc_dsql_execute(status, tr.handle(), p.stmt.handle(), kDialect, input);
            firebird::check(status);
        }
        return result;
    }
};

SourceConnection::SourceConnection() : impl_(std::make_unique<Impl>()) {}

SourceConnection::~SourceConnection() { impl_->detach(); }

void SourceConnection::connect(const ConnectionSettings& settings) {
    impl_->detach();
    impl_->settings = settings;
    impl_->attach();
}

void SourceConnection::createDatabase(const ConnectionSettings& settings) {
    impl_->detach();
    std::string path = databasePath(settings);
    Dpb dpb = connectionDpb(settings);
    dpb.byte(isc_dpb_sql_dialect, kDialect);
    dpb.text(isc_dpb_set_db_charset, kCharset);
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_create_database(status, 0, path.c_str(), &db, dpb.size(), dpb.data(), 0);
    firebird::check(status);
    impl_->link.db = db;
    impl_->settings = settings;
    impl_->cancellable();
}

void SourceConnection::disconnect() { impl_->detach(); }

bool SourceConnection::connected() const { return impl_->link.db != 0; }

void SourceConnection::beginSnapshot() { ++impl_->link.snapshotDepth; }

void SourceConnection::endSnapshot() {
    Link& link = impl_->link;
    if (link.snapshotDepth == 0 || --link.snapshotDepth > 0) return;
    link.closeSnapshot();
}

bool SourceConnection::inSnapshot() const { return impl_->link.snapshotDepth > 0; }

void SourceConnection::setOpenedHook(std::function<void(const std::string& sql)> hook) {
    impl_->openedHook = std::move(hook);
}

ResultSet SourceConnection::query(const std::string& sql, const Params& params) {
    return watchingLink(&impl_->link, [&] { return impl_->run(sql, params, true); });
}

void SourceConnection::executeImmediate(const std::string& sql, const Params& params) {
    watchingLink(&impl_->link, [&] { impl_->run(sql, params, false); });
}

SourceConnection::Stats SourceConnection::stats() const { return impl_->link.stats; }

void SourceConnection::prepareOnly(const std::string& sql) {
    watchingLink(&impl_->link, [&] {
        impl_->requireConnection();
        std::lock_guard<std::mutex> lock(impl_->link.client);
        const std::string text = win1252::fromUtf8(parseNamedParameters(sql, Placeholder::Question).text);
        // Rolled back and dropped at once: nothing stays open behind the check.
        Transaction tr(&impl_->link.db, Access::Read);
        prepare(&impl_->link.db, tr, text);
    });
}

// The rows that next() has read ahead are handed out before any later block.
struct SourceCursor::Impl {
    explicit Impl(std::unique_ptr<CursorState> s) : state(std::move(s)), current(state->columns()) {}
    std::unique_ptr<CursorState> state;
    ResultSet current;
    std::size_t position = 0;  // of the row next() last gave, in `current`
    bool started = false;
};

SourceCursor::SourceCursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceCursor::SourceCursor(SourceCursor&&) noexcept = default;
SourceCursor& SourceCursor::operator=(SourceCursor&&) noexcept = default;
SourceCursor::~SourceCursor() = default;

const std::vector<std::string>& SourceCursor::columns() const { return impl_->state->columns(); }

long long SourceCursor::count() {
    return watchingLink(impl_->state->link(), [&] { return impl_->state->count(); });
}

ResultSet SourceCursor::fetch(std::size_t max) {
    return watchingLink(impl_->state->link(), [&] { return fetchBlock(max); });
}

ResultSet SourceCursor::fetchBlock(std::size_t max) {
    Impl& d = *impl_;
    d.state->countFetch();
    ResultSet block(d.state->columns());
    if (d.started) {
        const std::size_t width = d.current.columns().size();
        for (std::size_t r = d.position + 1; r < d.current.rowCount() && block.rowCount() < max; ++r) {
            std::vector<Value> values;
            values.reserve(width);
            for (std::size_t c = 0; c < width; ++c) values.push_back(d.current.value(r, c));
            block.addRow(std::move(values));
        }
        d.position += block.rowCount();
        if (d.position + 1 >= d.current.rowCount()) {
            d.current = ResultSet(d.state->columns());
            d.started = false;
        }
    }
    if (block.rowCount() < max) d.state->read(block, max - block.rowCount());
    return block;
}

bool SourceCursor::next() {
    return watchingLink(impl_->state->link(), [&] { return nextRow(); });
}

bool SourceCursor::nextRow() {
    // Rows come from the server in blocks of this many, one request each.
    constexpr std::size_t kReadAhead = 256;
    Impl& d = *impl_;
    d.state->require();
    if (d.started && d.position + 1 < d.current.rowCount()) {
        ++d.position;
        return true;
    }
    d.state->countFetch();
    d.current = ResultSet(d.state->columns());
    d.state->read(d.current, kReadAhead);
    d.position = 0;
    d.started = !d.current.empty();
    return d.started;
}

Row SourceCursor::row() const { return impl_->current.row(impl_->position); }

SourceCursor SourceConnection::open(const std::string& sql, const Params& params) {
    return watchingLink(&impl_->link, [&] {
        impl_->requireConnection();
        Bound bound = bindNamed(sql, params);
        std::unique_lock<std::mutex> lock(impl_->link.client);
        auto state = std::make_unique<CursorState>(impl_->link, std::move(bound));
        lock.unlock();
        SourceCursor cursor(std::make_unique<SourceCursor::Impl>(std::move(state)));
        if (impl_->openedHook) impl_->openedHook(sql);
        return cursor;
    });
}

bool SourceConnection::isEmbeddedHost(const std::string& host) {
    if (host.empty()) return true;
    static const std::string kEmbedded = "embedded";
    if (host.size() != kEmbedded.size()) return false;
    for (std::size_t i = 0; i < host.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(host[i])) != kEmbedded[i]) return false;
    return true;
}

}  // namespace rd
