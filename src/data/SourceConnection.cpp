#include "SourceConnection.h"

#include "DbError.h"
#include "FirebirdSqlda.h"
#include "FirebirdStatus.h"
#include "Win1252.h"

#include <ibase.h>

#include <cctype>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// Statements run in a transaction of their own, rolled back unless committed.
class Transaction {
public:
    Transaction(isc_db_handle* db, bool readOnly) {
        static const char kRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                     isc_tpb_rec_version, isc_tpb_wait};
        static const char kWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_wait};
        ISC_STATUS_ARRAY status;
        isc_start_transaction(status, &handle_, 1, db, static_cast<unsigned short>(sizeof kRead),
                              readOnly ? kRead : kWrite);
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

// Closes an open cursor however the fetch ends, so that the statement can
// run again.
class Cursor {
public:
    explicit Cursor(isc_stmt_handle* stmt) : stmt_(stmt) {}
    ~Cursor() {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, stmt_, DSQL_close);
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

private:
    isc_stmt_handle* stmt_;
};

}  // namespace

struct SourceConnection::Impl {
    isc_db_handle db = 0;
    // What the connection holds until it is first given settings.
    ConnectionSettings settings{"localhost", 3060, "", "", ""};
    // Selects with parameters by statement text: a migration may run the
    // same lookup per row. One-off selects are not kept.
    std::unordered_map<std::string, std::unique_ptr<Prepared>> selects;

    void attach() {
        std::string path = databasePath(settings);
        Dpb dpb = connectionDpb(settings);
        ISC_STATUS_ARRAY status;
        isc_db_handle handle = 0;
        isc_attach_database(status, 0, path.c_str(), &handle, dpb.size(), dpb.data());
        firebird::check(status);
        db = handle;
    }

    // A statement on a closed connection first opens it with the settings it holds.
    void requireConnection() {
        if (!db) attach();
    }

    void detach() {
        selects.clear();
        if (!db) return;
        ISC_STATUS_ARRAY status;
        isc_detach_database(status, &db);
        // A broken link leaves the handle to the client library; it is ours no more.
        db = 0;
    }

    std::unique_ptr<Prepared> prepare(Transaction& tr, const std::string& text) {
        auto p = std::make_unique<Prepared>(&db);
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

    ResultSet run(const std::string& sql, const Params& params, bool readOnly) {
        requireConnection();
        // Without values the text goes as written: in PSQL bodies (EXECUTE
        // BLOCK, procedures) ":name" is a variable, not a parameter.
        std::string text = sql;
        std::vector<Value> values;
        if (!params.empty()) {
            ParsedStatement parsed = parseNamedParameters(sql, Placeholder::Question);
            std::vector<Value> resolved = params.resolve(parsed.names);
            values.reserve(parsed.occurrences.size());
            for (std::size_t index : parsed.occurrences) values.push_back(resolved.at(index));
            text = parsed.text;
        }
        text = win1252::fromUtf8(text);
        // DDL finds no table held in use by a prepared select of this connection.
        if (!readOnly) selects.clear();

        const bool keep = readOnly && !values.empty();
        Transaction tr(&db, readOnly);
        std::unique_ptr<Prepared> oneOff;
        Prepared* p = nullptr;
        if (keep) {
            auto it = selects.find(text);
            if (it != selects.end()) p = it->second.get();
        }
        if (!p) {
            oneOff = prepare(tr, text);
            p = oneOff.get();
            if (keep) p = selects.emplace(text, std::move(oneOff)).first->second.get();
        }
        ResultSet result;
        try {
            result = execute(*p, tr, values);
        } catch (...) {
            if (keep) selects.erase(text);
            throw;
        }
        tr.commit();
        return result;
    }

    ResultSet execute(Prepared& p, Transaction& tr, const std::vector<Value>& values) {
        firebird::Sqlda in;
        in.bind(values);
        XSQLDA* input = values.empty() ? nullptr : in.get();
        ISC_STATUS_ARRAY status;
        ResultSet result;
        if (p.type == isc_info_sql_stmt_select || p.type == isc_info_sql_stmt_select_for_upd) {
            result = ResultSet(columnNames(p.out));
            isc_dsql_execute(status, tr.handle(), p.stmt.handle(), kDialect, input);
            firebird::check(status);
            Cursor cursor(p.stmt.handle());
            for (;;) {
                ISC_STATUS rc = isc_dsql_fetch(status, p.stmt.handle(), kDialect, p.out.get());
                if (rc == 100) break;
                firebird::check(status);
                result.addRow(rowValues(p.out, tr));
            }
        } else if (p.out.size() > 0) {
            // EXECUTE PROCEDURE and RETURNING give a single row.
            result = ResultSet(columnNames(p.out));
            isc_dsql_execute2(status, tr.handle(), p.stmt.handle(), kDialect, input, p.out.get());
            firebird::check(status);
            result.addRow(rowValues(p.out, tr));
        } else {
            isc_dsql_execute(status, tr.handle(), p.stmt.handle(), kDialect, input);
            firebird::check(status);
        }
        return result;
    }

    static std::vector<std::string> columnNames(const firebird::Sqlda& out) {
        std::vector<std::string> names;
        for (int i = 0; i < out.size(); ++i) names.push_back(out.columnName(i));
        return names;
    }

    std::vector<Value> rowValues(const firebird::Sqlda& out, Transaction& tr) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(out.size()));
        for (int i = 0; i < out.size(); ++i) row.push_back(out.value(i, &db, tr.handle()));
        return row;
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
    impl_->db = db;
    impl_->settings = settings;
}

void SourceConnection::disconnect() { impl_->detach(); }

bool SourceConnection::connected() const { return impl_->db != 0; }

ResultSet SourceConnection::query(const std::string& sql, const Params& params) {
    return impl_->run(sql, params, true);
}

void SourceConnection::executeImmediate(const std::string& sql, const Params& params) {
    impl_->run(sql, params, false);
}

// Provisional: the walk holds the fetched result.
struct SourceCursor::Impl {
    ResultSet all;
    std::size_t position = 0;
    ResultSet current;
};

SourceCursor::SourceCursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SourceCursor::SourceCursor(SourceCursor&&) noexcept = default;
SourceCursor& SourceCursor::operator=(SourceCursor&&) noexcept = default;
SourceCursor::~SourceCursor() = default;

const std::vector<std::string>& SourceCursor::columns() const { return impl_->all.columns(); }

long long SourceCursor::count() { return static_cast<long long>(impl_->all.rowCount()); }

ResultSet SourceCursor::fetch(std::size_t max) {
    ResultSet block(impl_->all.columns());
    const std::size_t columns = impl_->all.columns().size();
    while (max-- > 0 && impl_->position < impl_->all.rowCount()) {
        std::vector<Value> values;
        for (std::size_t c = 0; c < columns; ++c) values.push_back(impl_->all.value(impl_->position, c));
        block.addRow(std::move(values));
        ++impl_->position;
    }
    return block;
}

bool SourceCursor::next() {
    impl_->current = fetch(1);
    return !impl_->current.empty();
}

Row SourceCursor::row() const { return impl_->current.first(); }

SourceCursor SourceConnection::open(const std::string& sql, const Params& params) {
    auto impl = std::make_unique<SourceCursor::Impl>();
    impl->all = query(sql, params);
    return SourceCursor(std::move(impl));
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
