#include "TargetConnection.h"

#include "ConnectionFailure.h"
#include "DbError.h"
#include "Text.h"
#include "Win1252.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <regex>
#include <string_view>
#include <vector>

namespace rd {
namespace {

// Type OIDs of pg_type that the program reads as numbers, booleans or dates.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kText = 25;

std::string errorText(const PGresult* res, pg_conn* conn) {
    const char* msg = res ? PQresultErrorMessage(res) : nullptr;
    std::string m = msg && *msg ? msg : (conn ? PQerrorMessage(conn) : "");
    return win1252::utf8OrWin1252(text::trim(m));
}

// The rows a statement inserted, updated or deleted; none for any other.
long long changedRows(PGresult* res) {
    const char* status = PQcmdStatus(res);
    if (!status) return 0;
    const std::string_view s(status);
    if (s.rfind("INSERT", 0) != 0 && s.rfind("UPDATE", 0) != 0 && s.rfind("DELETE", 0) != 0) return 0;
    const char* n = PQcmdTuples(res);
    return n && *n ? std::atoll(n) : 0;
}

std::string sqlStateOf(const PGresult* res) {
    const char* st = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return st ? st : "";
}

// The server's date and time fields read as sscanf's "%d-%d-%d %d:%d:%lf"
// reads them, without the format's interpretation per value; false for a
// text of another shape, which is then read by sscanf itself.
bool inteiro(const char*& p, const char* end, int& out, char depois) {
    const auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc() || r.ptr == p) return false;
    p = r.ptr;
    if (depois == 0) return true;
    if (p == end || *p != depois) return false;
    ++p;
    return true;
}
bool lerData(const char*& p, const char* end, Date& d) {
    return inteiro(p, end, d.year, '-') && inteiro(p, end, d.month, '-') && inteiro(p, end, d.day, 0);
}
bool lerMomento(const char* p, const char* end, DateTime& dt, double& seconds) {
    if (!lerData(p, end, dt.date) || p == end || *p != ' ') return false;
    ++p;
    if (!inteiro(p, end, dt.hour, ':') || !inteiro(p, end, dt.minute, ':')) return false;
    if (p == end || *p < '0' || *p > '9') return false;
    const auto r = std::from_chars(p, end, seconds);
    // A hexadecimal number strtod would read on.
    return r.ec == std::errc() && (r.ptr == end || (*r.ptr != 'x' && *r.ptr != 'X'));
}

Value convert(const char* raw, int len, Oid type) {
    std::string s(raw, static_cast<std::size_t>(len));
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return Value(std::strtoll(s.c_str(), nullptr, 10));
    case kFloat4:
    case kFloat8:
    case kNumeric: return Value(std::strtod(s.c_str(), nullptr));
    case kBool: return Value(s == "t");
    case kDate: {
        Date d;
        const char* p = s.data();
        if (!lerData(p, s.data() + s.size(), d)) {
            d = Date{};
            std::sscanf(s.c_str(), "%d-%d-%d", &d.year, &d.month, &d.day);
        }
        return Value(d);
    }
    case kTimestamp:
    case kTimestampTz: {
        DateTime dt;
        double seconds = 0;
        if (!lerMomento(s.data(), s.data() + s.size(), dt, seconds)) {
            dt = DateTime{};
            seconds = 0;
            std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%lf", &dt.date.year, &dt.date.month, &dt.date.day, &dt.hour,
                        &dt.minute, &seconds);
        }
        dt.second = static_cast<int>(seconds);
        dt.millisecond = static_cast<int>((seconds - dt.second) * 1000 + 0.5);
        if (dt.millisecond >= 1000) dt.millisecond = 999;
        return Value(dt);
    }
    default: return Value(std::move(s));
    }
}

Oid typeFor(const Value& v) {
    switch (v.type()) {
    case ValueType::Int: return kInt8;
    case ValueType::Double: return kFloat8;
    case ValueType::Bool: return kBool;
    case ValueType::Date: return kDate;
    case ValueType::DateTime: return kTimestamp;
    case ValueType::Text: return kText;
    default: return 0;
    }
}

bool looksLikeDdl(const std::string& sql) {
    std::string head = text::upper(text::left(text::trimLeft(sql), 8));
    return head.rfind("ALTER", 0) == 0 || head.rfind("CREATE", 0) == 0 || head.rfind("DROP", 0) == 0;
}

bool isTransactionOpen(PGTransactionStatusType tx) { return tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR; }

bool isCommitWork(const std::string& sql) {
    std::string t = text::upper(text::trim(sql));
    if (!t.empty() && t.back() == ';') t.pop_back();
    return t == "COMMIT WORK";
}

bool broken(pg_conn* conn) { return PQstatus(conn) == CONNECTION_BAD; }

// Sent statements between two sync points. The answers to a segment are a
// few dozen bytes per statement, so a segment's worth always fits in the
// socket buffers of both sides: the blocking sends can never wait for a
// server that is itself waiting for this side to read.
constexpr std::size_t kSegment = 250;
// In auto-commit each statement has a savepoint of its own; a transaction
// with more subtransactions than the server caches per session slows other
// sessions' snapshots.
constexpr std::size_t kSegmentAutoCommit = 60;
const std::string kSavepoint = "SAVEPOINT rd_linha";
constexpr std::size_t kNotInBlock = static_cast<std::size_t>(-1);
// Units written as one block, at most: their rows of a text go together.
constexpr std::size_t kUnitsPerBlock = 50;
constexpr std::size_t kBlockStatements = 2000;
// Rows of one text in one statement, at most; a unit's rows of a text go in
// statements of 64, 32, ... 1 rows, so that a text has few forms to prepare.
constexpr std::size_t kRowsPerStatement = 64;

// Columns the insert leaves to the table that draw from a sequence, and
// triggers: the rows of such a table are written one per statement, as
// several at once would draw or fire differently when refused.
const char* const kDrawsOrFires =
    "select (select count(*) from pg_attribute a\n"
    "        left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum\n"
    "        where a.attrelid = to_regclass(:TABELA) and a.attnum > 0 and not a.attisdropped\n"
    "          and cast(a.attname as text) <> all(string_to_array(:COLUNAS, ','))\n"
    "          and (a.attidentity <> '' or coalesce(pg_get_expr(d.adbin, d.adrelid), '') ilike '%nextval%'))\n"
    "     + (select count(*) from pg_trigger t where t.tgrelid = to_regclass(:TABELA) and not t.tgisinternal) as n";

// "insert into T (C, ...) values (V, ...)" with "$n" parameters, split at
// its values list; none for another shape, or a text with quotes or with
// words that draw values or read rows.
struct InsertParts {
    std::string head;   // "insert into T (C, ...)"
    std::string tuple;  // "(V, ...)"
};

std::optional<InsertParts> insertParts(const std::string& text) {
    if (text.find_first_of("'\"") != std::string::npos) return std::nullopt;
    const std::string up = text::upper(text);
    for (const char* word : {"NEXTVAL", "SETVAL", "SELECT", "RETURNING", "CONFLICT", "DEFAULT"})
        if (up.find(word) != std::string::npos) return std::nullopt;
    static const std::regex shape(
        R"(^\s*insert\s+into\s+([A-Za-z_][A-Za-z0-9_.]*)\s*\(([A-Za-z0-9_,\s]*)\)\s*values\s*(\([\s\S]*\))\s*;?\s*$)",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(text, m, shape)) return std::nullopt;
    InsertParts parts{"insert into " + m[1].str() + " (" + m[2].str() + ")", m[3].str()};
    // The list's first parenthesis closes at its end.
    int depth = 0;
    for (std::size_t i = 0; i < parts.tuple.size(); ++i) {
        if (parts.tuple[i] == '(') ++depth;
        if (parts.tuple[i] == ')' && --depth == 0 && i + 1 != parts.tuple.size()) return std::nullopt;
    }
    return parts;
}

// The tool's own control tables.
bool ownTable(std::string table) {
    table = text::upper(table);
    if (table.rfind("DATA.", 0) == 0) table = table.substr(5);
    return table == "CONTROLEMIGRACAO" || table == "CONTROLEMIGRACAOREGISTRO";
}

// The values list with its parameters moved up by `offset`.
std::string renumbered(const std::string& tuple, std::size_t offset) {
    std::string out;
    out.reserve(tuple.size() + tuple.size() / 4);
    for (std::size_t i = 0; i < tuple.size();) {
        if (tuple[i] != '$' || i + 1 >= tuple.size() || tuple[i + 1] < '0' || tuple[i + 1] > '9') {
            out += tuple[i++];
            continue;
        }
        std::size_t j = i + 1, n = 0;
        for (; j < tuple.size() && tuple[j] >= '0' && tuple[j] <= '9'; ++j) n = n * 10 + static_cast<std::size_t>(tuple[j] - '0');
        out += "$" + std::to_string(n + offset);
        i = j;
    }
    return out;
}

}  // namespace

struct TargetConnection::Prepared {
    std::string name;
    std::vector<std::string> names;
    // Undone and run again it would not leave what running it once does
    // (it draws from a sequence, or may).
    bool once = false;
};

struct TargetConnection::PgResult {
    PGresult* res = nullptr;
    explicit PgResult(PGresult* r) : res(r) {}
    PgResult(PgResult&& o) noexcept : res(o.res) { o.res = nullptr; }
    ~PgResult() {
        if (res) PQclear(res);
    }
};

// A statement's parameters as libpq takes them: texts, and a null pointer
// for NULL. Built in place, so the pointers stay on their texts.
struct TargetConnection::ParamTexts {
    explicit ParamTexts(const std::vector<Value>& values) : texts(values.size()), ptrs(values.size(), nullptr) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].isNull()) continue;
            texts[i] = values[i].sqlText();
            ptrs[i] = texts[i].c_str();
        }
    }
    ParamTexts(const ParamTexts&) = delete;
    ParamTexts& operator=(const ParamTexts&) = delete;
    int count() const { return static_cast<int>(ptrs.size()); }

    std::vector<std::string> texts;
    std::vector<const char*> ptrs;
};

struct TargetConnection::RowShape {
    bool several = false;             // written several rows per statement
    std::vector<std::string> names;   // one row's parameters
    std::string single;               // the text of one row
    std::vector<std::string> forms;   // forms[k]: the text of 2^(k+1) rows
    long long epoch = -1;             // of the prepared statements it was prepared in
};

struct TargetConnection::HeldRow {
    const RowShape* shape = nullptr;
    std::vector<Value> values;
    long long number = 0;
    std::size_t inBlock = kNotInBlock;  // else its values are the block's statement's
    long long unit = 0;
};

struct TargetConnection::BlockStatement {
    std::string name;                  // prepared, for a statement that is no held row
    const RowShape* shape = nullptr;   // for a held row
    std::vector<Value> values;
    long long number = 0;
    long long unit = 0;
};

struct TargetConnection::Flight {
    std::vector<BlockStatement> block;
    std::vector<long long> answerOf;
    bool again = false;  // undone on purpose: to be sent again statement by statement
};

struct TargetConnection::Recorded {
    std::string name;
    std::vector<Value> values;
    bool skippable = false;
    long long number = 0;
};

namespace {

// Messages the server sends while nothing is asked: a session's end
// ("terminating connection due to administrator command") is kept, to tell
// why the connection went away; notices are dropped.
void noticeReceiver(void* arg, const PGresult* res) {
    const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (!severity) severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
    if (!severity || (std::string(severity) != "FATAL" && std::string(severity) != "PANIC")) return;
    *static_cast<std::string*>(arg) = win1252::utf8OrWin1252(text::trim(PQresultErrorMessage(res)));
}

}  // namespace

TargetConnection::TargetConnection() {
    settings_.host = "localhost";
    settings_.port = 5432;
}

TargetConnection::~TargetConnection() {
    try {
        disconnect();
    } catch (const std::exception&) {
        // A refusal nobody waited for has no one left to hear it.
    }
}

void TargetConnection::connect(const ConnectionSettings& settings) {
    disconnect();
    sessionSettings_.clear();
    settings_ = settings;
    stats_ = {};
    open();
}

void TargetConnection::hold(const ConnectionSettings& settings) {
    disconnect();
    settings_ = settings;
}

void TargetConnection::open() {
    std::string port = settings_.port > 0 ? std::to_string(settings_.port) : std::string();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", "connect_timeout",
                          "application_name", "options", nullptr};
    const std::string &host = settings_.host, &db = settings_.database, &user = settings_.user,
                      &password = settings_.password;
    const char* values[] = {host.c_str(),
                            port.empty() ? nullptr : port.c_str(),
                            db.c_str(),
                            user.empty() ? nullptr : user.c_str(),
                            password.empty() ? nullptr : password.c_str(),
                            // Every character a text can hold, C1 controls included.
                            "UTF8",
                            "15",
                            "redoderivi",
                            // Read committed whatever the server's or database's default.
                            "-c default_transaction_isolation=read\\ committed",
                            nullptr};
    ServerWait::Scope waiting(wait_);
    pg_conn* c = PQconnectdbParams(keys, values, 0);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        std::string msg = c ? win1252::utf8OrWin1252(text::trim(PQerrorMessage(c))) : "sem memória";
        if (c) PQfinish(c);
        throw ConnectionFailure(Servidor::Destino, settings_, msg, false, "08001");
    }
    lastFatal_.clear();
    PQsetNoticeReceiver(c, &noticeReceiver, &lastFatal_);
    conn_ = c;
    cancel_ = PQgetCancel(c);
    if (pg_cancel* cancel = cancel_)
        wait_.setCancel([cancel] {
            char why[256];
            PQcancel(cancel, why, sizeof why);
        });
    autoCommit_ = true;
}

void TargetConnection::drop() {
    if (cancel_) {
        wait_.setCancel(nullptr);
        PQfreeCancel(cancel_);
        cancel_ = nullptr;
    }
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    prepared_.clear();
    ++preparedEpoch_;
    pending_ = 0;
    recorded_.clear();
    segmentUnits_.clear();
    answerOf_.clear();
    savepoints_ = 0;
    held_.clear();
    block_.clear();
    flights_.clear();
    blockOpen_ = false;
    blockUnits_ = 0;
    autoCommit_ = true;
    rowsUncommitted_ = 0;
}

// After a statement that waited: with no transaction left at the server what
// it changed is stored, inside one it waits for the commit.
void TargetConnection::settle(PGresult* res) {
    const char* status = PQcmdStatus(res);
    // A rollback, or a COMMIT of a transaction that had failed.
    if (status && std::string_view(status) == "ROLLBACK") {
        rowsUncommitted_ = 0;
        return;
    }
    const long long changed = changedRows(res);
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) {
        stats_.rowsStored += rowsUncommitted_ + changed;
        rowsUncommitted_ = 0;
    } else {
        rowsUncommitted_ += changed;
    }
}

void TargetConnection::disconnect() {
    std::exception_ptr refusal;
    try {
        sync();
    } catch (const std::exception&) {
        refusal = std::current_exception();
    }
    drop();
    sessionSettings_.clear();
    if (refusal) std::rethrow_exception(refusal);
}

bool TargetConnection::connected() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

void TargetConnection::lost(const std::string& message, const std::string& sqlState) {
    drop();
    throw ConnectionFailure(Servidor::Destino, settings_, message, true, sqlState.empty() ? "08006" : sqlState);
}

void TargetConnection::ensureConnected() {
    if (conn_) {
        // Nothing is in flight here, so whatever the server said meanwhile
        // is read now: a session it ended is found before a statement is
        // sent on it.
        PGTransactionStatusType tx = PQtransactionStatus(conn_);
        // Read twice: the session's last words first, then its end.
        for (int i = 0; i < 2 && PQstatus(conn_) == CONNECTION_OK && lastFatal_.empty(); ++i) {
            if (PQconsumeInput(conn_) != 1) break;
            PQisBusy(conn_);
        }
        if (PQstatus(conn_) == CONNECTION_OK && lastFatal_.empty()) return;
        // The library's message is about this loss only once it saw the end.
        std::string why = lastFatal_;
        if (PQstatus(conn_) != CONNECTION_OK)
            why = text::trim(why + "\n" + win1252::utf8OrWin1252(text::trim(PQerrorMessage(conn_))));
        drop();
        // The open transaction went with the session; going on in a new
        // one would pretend its rows were still there.
        if (isTransactionOpen(tx)) throw ConnectionFailure(Servidor::Destino, settings_, why, true);
    }
    // A statement on a closed connection first opens it with the settings it
    // holds; a session lost on the way gets back what it was set to.
    if (!conn_) {
        open();
        ServerWait::Scope waiting(wait_);
        for (const auto& [name, statement] : sessionSettings_) {
            PgResult r(PQexec(conn_, statement.c_str()));
            ++stats_.roundTrips;
            if (PQresultStatus(r.res) != PGRES_COMMAND_OK) {
                std::string why = errorText(r.res, conn_), state = sqlStateOf(r.res);
                drop();
                throw DbError(why, state);
            }
        }
    }
}

// Session settings ("set search_path = data") made by a statement of its
// own or inside a text of several, remembered for a session opened again.
void TargetConnection::remember(const std::string& sql) {
    std::size_t start = 0;
    while (start < sql.size()) {
        std::size_t end = sql.find(';', start);
        if (end == std::string::npos) end = sql.size();
        std::string piece = text::trim(sql.substr(start, end - start));
        start = end + 1;
        std::vector<std::string> words;
        std::string w;
        for (char c : text::upper(piece) + " ") {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=') {
                if (!w.empty()) words.push_back(w);
                w.clear();
                if (words.size() >= 3) break;
            } else {
                w += c;
            }
        }
        if (words.size() < 2 || words[0] != "SET") continue;
        std::size_t at = words[1] == "SESSION" ? 2 : 1;
        if (at >= words.size()) continue;
        const std::string& name = words[at];
        // Transaction-scoped forms end with their transaction.
        if (name == "LOCAL" || name == "TRANSACTION" || name == "CONSTRAINTS" || name == "CHARACTERISTICS" ||
            name == "AUTHORIZATION" || name == "ROLE")
            continue;
        sessionSettings_[name] = piece;
    }
}

void TargetConnection::startTransaction() {
    sync();
    ensureConnected();
    if (!autoCommit_) return;  // joins the open transaction
    exec("BEGIN");
    autoCommit_ = false;
}

void TargetConnection::commit() {
    sync();
    if (autoCommit_ || !conn_) return;
    autoCommit_ = true;
    // After "commit work" the server has no transaction; COMMIT then only warns.
    exec("COMMIT");
}

bool TargetConnection::transactionAborted() const {
    return conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

void TargetConnection::rollback() {
    // The refusal that was still on its way is the earlier failure; the
    // transaction is rolled back all the same.
    std::exception_ptr refusal;
    try {
        sync();
    } catch (const std::exception&) {
        refusal = std::current_exception();
    }
    if (!autoCommit_ && conn_) {
        autoCommit_ = true;
        try {
            exec("ROLLBACK");
        } catch (const std::exception&) {
            if (!refusal) throw;
        }
    }
    if (refusal) std::rethrow_exception(refusal);
}

long long TargetConnection::exec(const std::string& sql) {
    // "commit work" with no transaction at the server commits nothing: the
    // rows in flight commit with their segment, as each would on its own.
    if (isCommitWork(sql) && conn_ && !broken(conn_) &&
        !(pending_ > 0 ? pendingInTransaction_ : isTransactionOpen(PQtransactionStatus(conn_))))
        return 0;
    sync();
    ensureConnected();
    ServerWait::Scope waiting(wait_);
    if (looksLikeDdl(sql) && !prepared_.empty() && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
        PgResult r(PQexec(conn_, "DEALLOCATE ALL"));
        ++stats_.roundTrips;
        if (broken(conn_)) lost(errorText(r.res, conn_));
        prepared_.clear();
        ++preparedEpoch_;
    }
    PgResult r(PQexec(conn_, sql.c_str()));
    ++stats_.roundTrips;
    ++stats_.statements;
    ExecStatusType st = PQresultStatus(r.res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
        if (broken(conn_)) lost(errorText(r.res, conn_), sqlStateOf(r.res));
        throw DbError(errorText(r.res, conn_), sqlStateOf(r.res));
    }
    remember(sql);
    settle(r.res);
    const char* n = PQcmdTuples(r.res);
    return n && *n ? std::atoll(n) : 0;
}

// Prepared once per text; the connection is open and nothing is in flight.
TargetConnection::Prepared& TargetConnection::prepared(const std::string& sql, const Params& params) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return *it->second;
    ServerWait::Scope waiting(wait_);
    ParsedStatement parsed = parseNamedParameters(sql, Placeholder::Dollar);
    auto p = std::make_unique<Prepared>();
    p->name = "rd_" + std::to_string(++nextStatementId_);
    p->names = parsed.names;
    p->once = text::upper(sql).find("NEXTVAL") != std::string::npos;
    PgResult r(PQprepare(conn_, p->name.c_str(), parsed.text.c_str(), static_cast<int>(p->names.size()), nullptr));
    ++stats_.roundTrips;
    if (PQresultStatus(r.res) != PGRES_COMMAND_OK) {
        if (broken(conn_)) lost(errorText(r.res, conn_), sqlStateOf(r.res));
        std::string state = sqlStateOf(r.res);
        // A parameter whose type the server cannot infer (":X is null"):
        // prepare once more with the types of the values given. Inside a
        // transaction the refused prepare has already aborted it.
        if ((state != "42P18" && state != "42725" && state != "42883") ||
            PQtransactionStatus(conn_) != PQTRANS_IDLE)
            throw DbError(errorText(r.res, conn_), state);
        std::vector<Value> values = params.resolve(parsed.names);
        std::vector<Oid> types;
        for (const Value& v : values) types.push_back(typeFor(v));
        p->name = "rd_" + std::to_string(++nextStatementId_);
        PgResult typed(PQprepare(conn_, p->name.c_str(), parsed.text.c_str(), static_cast<int>(types.size()),
                                 types.data()));
        ++stats_.roundTrips;
        if (PQresultStatus(typed.res) != PGRES_COMMAND_OK) {
            if (broken(conn_)) lost(errorText(typed.res, conn_), sqlStateOf(typed.res));
            throw DbError(errorText(typed.res, conn_), sqlStateOf(typed.res));
        }
    }
    Prepared& ref = *p;
    prepared_.emplace(sql, std::move(p));
    return ref;
}

// The server's prepared statement goes too, so that preparing the text
// again does not leave the old one behind for the session's lifetime.
void TargetConnection::deallocate(const std::string& sql) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) return;
    ServerWait::Scope waiting(wait_);
    std::string statement = "DEALLOCATE " + it->second->name;
    prepared_.erase(it);
    ++preparedEpoch_;
    PgResult r(PQexec(conn_, statement.c_str()));
    ++stats_.roundTrips;
    if (broken(conn_)) lost(errorText(r.res, conn_), sqlStateOf(r.res));
}

TargetConnection::PgResult TargetConnection::run(const std::string& sql, const Params& params) {
    sync();
    ++stats_.statements;
    for (int attempt = 0;; ++attempt) {
        ensureConnected();
        Prepared& p = prepared(sql, params);
        const ParamTexts values(params.resolve(p.names));
        ServerWait::Scope waiting(wait_);
        PgResult r(PQexecPrepared(conn_, p.name.c_str(), values.count(), values.ptrs.data(), nullptr, nullptr, 0));
        ++stats_.roundTrips;
        ExecStatusType st = PQresultStatus(r.res);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            settle(r.res);
            return r;
        }
        std::string state = sqlStateOf(r.res);
        if (broken(conn_)) lost(errorText(r.res, conn_), state);
        // A table changed under a cached plan; outside a transaction prepare again.
        if ((state == "0A000" || state == "26000") && attempt == 0 && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
            deallocate(sql);
            continue;
        }
        throw DbError(errorText(r.res, conn_), state);
    }
}

ResultSet TargetConnection::query(const std::string& sql, const Params& params) {
    PgResult r = run(sql, params);
    int nf = PQnfields(r.res);
    std::vector<std::string> columns;
    std::vector<Oid> types;
    columns.reserve(static_cast<std::size_t>(nf));
    for (int f = 0; f < nf; ++f) {
        columns.push_back(PQfname(r.res, f));
        types.push_back(PQftype(r.res, f));
    }
    ResultSet rs(std::move(columns));
    int nt = PQntuples(r.res);
    for (int t = 0; t < nt; ++t) {
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(nf));
        for (int f = 0; f < nf; ++f) {
            if (PQgetisnull(r.res, t, f)) row.emplace_back();
            else row.push_back(convert(PQgetvalue(r.res, t, f), PQgetlength(r.res, t, f), types[static_cast<std::size_t>(f)]));
        }
        rs.addRow(std::move(row));
    }
    return rs;
}

long long TargetConnection::execute(const std::string& sql, const Params& params) {
    PgResult r = run(sql, params);
    const char* n = PQcmdTuples(r.res);
    return n && *n ? std::atoll(n) : 0;
}

bool TargetConnection::sendOne(const std::string& name, const ParamTexts& values, long long number) {
    ++stats_.statements;
    answerOf_.push_back(number);
    return PQsendQueryPrepared(conn_, name.c_str(), values.count(), values.ptrs.data(), nullptr, nullptr, 0) == 1;
}

// A statement of this side's own in the pipeline (no parameters).
bool TargetConnection::sendControl(const char* sql) {
    answerOf_.push_back(0);
    return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

// The savepoint before each statement in auto-commit, prepared once per
// session: the server then runs it without parsing it for every row.
bool TargetConnection::sendSavepoint() {
    ++savepoints_;
    auto it = prepared_.find(kSavepoint);
    if (it == prepared_.end()) return sendControl(kSavepoint.c_str());
    answerOf_.push_back(0);
    return PQsendQueryPrepared(conn_, it->second->name.c_str(), 0, nullptr, nullptr, nullptr, 0) == 1;
}

void TargetConnection::send(const std::string& sql, const Params& params) { sendStatement(sql, params, false); }

void TargetConnection::sendSkippingRefusal(const std::string& sql, const Params& params) {
    sendStatement(sql, params, true);
}

// Before a segment's first statement.
void TargetConnection::readyToSend() {
    ensureConnected();
    if (prepared_.find(kSavepoint) == prepared_.end() && !isTransactionOpen(PQtransactionStatus(conn_)))
        prepared(kSavepoint, {});
}

bool TargetConnection::segmentFull() const {
    return pending_ >= kSegment || (!pendingInTransaction_ && savepoints_ >= kSegmentAutoCommit);
}

void TargetConnection::sendStatement(const std::string& sql, const Params& params, bool skippable) {
    // A new text is prepared synchronously, after what is in flight.
    if (prepared_.find(sql) == prepared_.end()) sync();
    if (pending_ == 0 && flights_.empty()) readyToSend();
    auto known = prepared_.find(sql);
    Prepared* p = known != prepared_.end() ? known->second.get() : nullptr;
    if (!p) {
        p = &prepared(sql, params);
        p->once = p->once || !undoneAlike(sql);
    }
    // A block is sent again when refused: only what does the same the second time goes in it.
    if (blockOpen_ && !replaying_) {
        if (!skippable && !p->once) {
            std::vector<Value> values = params.resolve(p->names);
            if (pending_ == 0) beginSegment(sent_ + 1);
            if (!sendOne(p->name, ParamTexts(values), ++sent_)) lost(errorText(nullptr, conn_));
            ++pending_;
            block_.push_back({p->name, nullptr, std::move(values), sent_, unitId_});
            return;
        }
    }
    // Anything else goes after the blocks before it were answered.
    if (blockOpen_ || !flights_.empty()) {
        // The statement goes after the unit's rows held so far.
        closeBlock(true, false);
        if (pending_ == 0) readyToSend();
    }
    // A value drawn keeps its place among the unit's rows: a refused row
    // before it leaves the sequence where it was. Rows of earlier units go
    // before anything else is sent.
    if (p->once || (!held_.empty() && (!unitOpen_ || held_.front().unit != unitId_))) sendHeldRows();
    sendPrepared(p->name, params.resolve(p->names), ++sent_, skippable);
    if (!unitOpen_ && segmentFull()) sync();
}

void TargetConnection::beginSegment(long long first) {
    segmentFirst_ = first;
    pendingInTransaction_ = isTransactionOpen(PQtransactionStatus(conn_));
    answerOf_.clear();
    savepoints_ = 0;
    segmentUnits_.clear();
    if (PQenterPipelineMode(conn_) != 1) throw DbError(errorText(nullptr, conn_));
    // In auto-commit a segment is one transaction of this side's, so a
    // refusal can be undone alone (see waitFor).
    if (!pendingInTransaction_ && !sendControl("BEGIN")) lost(errorText(nullptr, conn_));
}

void TargetConnection::sendPrepared(const std::string& name, std::vector<Value> values, long long number,
                                    bool skippable) {
    const ParamTexts texts(values);
    if (pending_ == 0) beginSegment(number);
    // A block is undone whole: its statements need no savepoints.
    if (blockOpen_ && !replaying_) {
        if (!sendOne(name, texts, number)) lost(errorText(nullptr, conn_));
        ++pending_;
        return;
    }
    // A unit's part in a segment begins at a savepoint of its own.
    bool unitStarts = false;
    if (unitOpen_ && !pendingInTransaction_ && (segmentUnits_.empty() || segmentUnits_.back().second != -1)) {
        segmentUnits_.emplace_back(number, -1);
        unitStarts = true;
    }
    // A unit's held rows go after its later statements, under their earlier numbers.
    segmentFirst_ = std::min(segmentFirst_, number);
    if (unitOpen_ && !segmentUnits_.empty() && segmentUnits_.back().second == -1)
        segmentUnits_.back().first = std::min(segmentUnits_.back().first, number);
    // What was sent before may or may not have reached the server. Inside a
    // unit a refusal undoes the unit's part back to its savepoint, so only a
    // refusal that is left out needs one of its own.
    if (!pendingInTransaction_) {
        bool ok = true;
        if (unitStarts) {
            ++savepoints_;
            ok = sendControl("SAVEPOINT rd_unidade");
        }
        if (ok && (!unitOpen_ || skippable)) ok = sendSavepoint();
        if (!ok) lost(errorText(nullptr, conn_));
    }
    if (!sendOne(name, texts, number)) lost(errorText(nullptr, conn_));
    ++pending_;
    if (!pendingInTransaction_ && (skippable || !recorded_.empty()))
        recorded_.push_back({name, std::move(values), skippable, number});
}

void TargetConnection::sendRow(const std::string& sql, const Params& params) {
    // After a refusal that is only left out, what follows it is sent again
    // statement by statement: rows are not held there.
    if (!unitOpen_ || !recorded_.empty() || replaying_) return send(sql, params);
    RowShape& shape = rowShape(sql);
    if (!shape.several) return send(sql, params);
    prepareShape(shape, params);
    if (!unitOpen_) return send(sql, params);
    if (blockOpen_) {
        block_.push_back({{}, &shape, params.resolve(shape.names), ++sent_, unitId_});
        held_.push_back({&shape, {}, sent_, block_.size() - 1, unitId_});
        return;
    }
    held_.push_back({&shape, params.resolve(shape.names), ++sent_, kNotInBlock, unitId_});
}

// Whether undoing the statement and running it again leaves what running it
// once does: an insert that draws from no sequence of the target system's
// and fires no trigger. The tool's own tables number their rows for order
// alone, so a number skipped there changes nothing.
bool TargetConnection::undoneAlike(const std::string& sql) {
    const std::string up = text::upper(sql);
    if (up.find("NEXTVAL") != std::string::npos || up.find("SETVAL") != std::string::npos) return false;
    static const std::regex head(R"(^\s*insert\s+into\s+([A-Za-z_][A-Za-z0-9_.]*)\s*\(([A-Za-z0-9_,\s]*)\))",
                                 std::regex::icase);
    std::smatch m;
    if (!std::regex_search(sql, m, head)) return false;
    if (ownTable(m[1].str())) return true;
    std::string columns;
    for (char c : m[2].str())
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            columns += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const ResultSet rs = query(kDrawsOrFires, {{"TABELA", m[1].str()}, {"COLUNAS", columns}});
    return !rs.empty() && rs.first().at(0).asInt() == 0;
}

// Several units in one statement per text of rows. A full block is sent
// and left on its way while the next one is built, and its answers are read
// when that one is sent (or when something waits). A refusal among a block
// undoes it whole, and what was sent behind it did not run: the refused
// transaction took it along. Both are then sent again statement by
// statement, row by row, so that the refusal surfaces as its own and the
// target holds what that form leaves.
void TargetConnection::closeBlock(bool wait, bool keepUnit) {
    // A wait inside a unit would store the unit's part before it on its own:
    // the block is undone instead and goes again statement by statement,
    // where the unit's part goes on in the next segment as it would have.
    if (blockOpen_ && unitOpen_ && !block_.empty() && block_.back().unit == unitId_) {
        std::size_t start = block_.size();
        while (start > 0 && block_[start - 1].unit == unitId_) --start;
        // A unit that sent nothing yet but its held rows stays out of what is
        // stored now, and begins the next block.
        if (keepUnit && std::all_of(block_.begin() + static_cast<std::ptrdiff_t>(start), block_.end(),
                        [](const BlockStatement& b) { return b.shape != nullptr; })) {
            std::vector<BlockStatement> unit(std::make_move_iterator(block_.begin() + static_cast<std::ptrdiff_t>(start)),
                                             std::make_move_iterator(block_.end()));
            block_.resize(start);
            std::vector<HeldRow> before, ofUnit;
            for (HeldRow& h : held_) {
                if (h.inBlock != kNotInBlock && h.inBlock >= start) {
                    h.inBlock -= start;
                    ofUnit.push_back(std::move(h));
                } else {
                    before.push_back(std::move(h));
                }
            }
            held_ = std::move(before);
            unitOpen_ = false;
            try {
                closeBlock(wait);
            } catch (...) {
                unitOpen_ = true;
                throw;
            }
            unitOpen_ = true;
            blockOpen_ = true;
            blockUnits_ = 1;
            block_ = std::move(unit);
            held_ = std::move(ofUnit);
            return;
        }
        blockOpen_ = false;
        blockUnits_ = 0;
        held_.clear();
        std::vector<BlockStatement> block = std::move(block_);
        block_.clear();
        if (pending_ > 0) {
            if (!sendControl("ROLLBACK") || PQpipelineSync(conn_) != 1) lost(errorText(nullptr, conn_));
            ++stats_.roundTrips;
            pending_ = 0;
            flights_.push_back({std::move(block), std::move(answerOf_), true});
            answerOf_.clear();
            savepoints_ = 0;
            while (!flights_.empty()) settleFlight();
        } else {
            while (!flights_.empty()) settleFlight();
            replayBlock(std::move(block), false);
        }
        return;
    }
    if (blockOpen_) {
        try {
            sendHeldRows();
        } catch (...) {
            blockOpen_ = false;
            blockUnits_ = 0;
            block_.clear();
            throw;
        }
        blockOpen_ = false;
        blockUnits_ = 0;
        std::vector<BlockStatement> block = std::move(block_);
        block_.clear();
        if (pending_ > 0) {
            if (!sendControl("COMMIT") || PQpipelineSync(conn_) != 1) lost(errorText(nullptr, conn_));
            ++stats_.roundTrips;
            pending_ = 0;
            flights_.push_back({std::move(block), std::move(answerOf_)});
            answerOf_.clear();
            savepoints_ = 0;
        }
    }
    while (flights_.size() > (wait ? 0u : 1u)) settleFlight();
}

// The pipeline's next answer, none at its sync point.
std::optional<TargetConnection::PgResult> TargetConnection::nextAnswer() {
    int idle = 0;
    for (;;) {
        PgResult r(PQgetResult(conn_));
        if (!r.res) {
            // An empty answer ends each statement's results; two in a row
            // mean the server has nothing more to say.
            if (broken(conn_) || ++idle > 1) lost(errorText(nullptr, conn_));
            continue;
        }
        const ExecStatusType st = PQresultStatus(r.res);
        if (st == PGRES_PIPELINE_SYNC) return std::nullopt;
        if (st == PGRES_FATAL_ERROR && broken(conn_)) lost(errorText(r.res, conn_), sqlStateOf(r.res));
        return r;
    }
}

// Reads a block's answers up to its sync point: the refusal, if any.
std::optional<DbError> TargetConnection::readBlock(bool more) {
    std::optional<ServerWait::Scope> waiting(std::in_place, wait_);
    std::optional<DbError> refusal;
    long long changed = 0;
    while (std::optional<PgResult> r = nextAnswer()) {
        const ExecStatusType st = PQresultStatus(r->res);
        if (st == PGRES_COMMAND_OK) changed += changedRows(r->res);
        if (st == PGRES_FATAL_ERROR && !refusal) refusal.emplace(errorText(r->res, conn_), sqlStateOf(r->res));
    }
    waiting.reset();
    if (!more && PQexitPipelineMode(conn_) != 1) lost(errorText(nullptr, conn_));
    if (!refusal) stats_.rowsStored += changed;
    return refusal;
}

void TargetConnection::settleFlight() {
    Flight f = std::move(flights_.front());
    flights_.erase(flights_.begin());
    std::optional<DbError> refusal = readBlock(!flights_.empty());
    if (!refusal) {
        if (f.again) replayBlock(std::move(f.block), false);
        return;
    }
    std::vector<BlockStatement> again = std::move(f.block);
    while (!flights_.empty()) {
        Flight behind = std::move(flights_.front());
        flights_.erase(flights_.begin());
        readBlock(!flights_.empty());
        for (BlockStatement& b : behind.block) again.push_back(std::move(b));
    }
    PgResult undo(PQexec(conn_, "ROLLBACK"));
    ++stats_.roundTrips;
    if (broken(conn_)) lost(errorText(undo.res, conn_), sqlStateOf(undo.res));
    // A stop cancelled it: the units are left out whole.
    if (refusal->sqlState() == "57014") throw *refusal;
    replayBlock(std::move(again), true);
}

// `surface`: the block was refused, and the refusal is to surface again now.
void TargetConnection::replayBlock(std::vector<BlockStatement> block, bool surface) {
    const bool callerInUnit = unitOpen_;
    const long long callerUnit = unitId_;
    replaying_ = true;
    unitOpen_ = false;
    long long unit = 0;
    try {
        for (BlockStatement& b : block) {
            if (b.unit != unit) {
                endUnit();
                unit = b.unit;
                unitOpen_ = unit != 0;
            }
            const std::string& name = b.shape ? prepared_.at(b.shape->single)->name : b.name;
            if (pending_ == 0) readyToSend();
            sendPrepared(name, std::move(b.values), b.number, false);
            if (!unitOpen_ && segmentFull()) sync();
        }
        // The caller's unit goes on after the block.
        if (!(callerInUnit && unit == callerUnit)) endUnit();
        unitOpen_ = callerInUnit;
        if (surface) sync();
    } catch (...) {
        replaying_ = false;
        unitOpen_ = callerInUnit;
        throw;
    }
    replaying_ = false;
}

TargetConnection::RowShape& TargetConnection::rowShape(const std::string& sql) {
    auto it = shapes_.find(sql);
    if (it != shapes_.end()) return *it->second;
    auto shape = std::make_unique<RowShape>();
    shape->single = sql;
    const ParsedStatement parsed = parseNamedParameters(sql, Placeholder::Dollar);
    shape->names = parsed.names;
    if (const std::optional<InsertParts> parts = insertParts(parsed.text); parts && !parsed.names.empty()) {
        shape->several = undoneAlike(sql);
        for (std::size_t rows = 2; shape->several && rows <= kRowsPerStatement; rows *= 2) {
            std::string text = parts->head + "\nvalues " + parts->tuple;
            for (std::size_t r = 1; r < rows; ++r) text += ",\n" + renumbered(parts->tuple, r * parsed.names.size());
            shape->forms.push_back(std::move(text));
        }
    }
    return *shapes_.emplace(sql, std::move(shape)).first->second;
}

// Prepared before its rows are held: preparing waits, and what a block sent
// must have been answered first.
void TargetConnection::prepareShape(RowShape& shape, const Params& params) {
    if (!shape.several || shape.epoch == preparedEpoch_) return;
    sync();
    ensureConnected();
    prepared(shape.single, params);
    for (const std::string& form : shape.forms) prepared(form, {});
    shape.epoch = preparedEpoch_;
}

// The open unit's held rows, each text's in statements of as many rows as
// the forms allow, the texts in the order first sent.
void TargetConnection::sendHeldRows() {
    if (held_.empty()) return;
    std::vector<HeldRow> rows = std::move(held_);
    held_.clear();
    std::vector<const RowShape*> texts;
    for (const HeldRow& r : rows)
        if (std::find(texts.begin(), texts.end(), r.shape) == texts.end()) texts.push_back(r.shape);
    // A session opened again since prepares them again, after what is in flight.
    const auto ready = [this](const RowShape& s) {
        if (!prepared_.count(s.single)) return false;
        return std::all_of(s.forms.begin(), s.forms.end(), [this](const std::string& f) { return prepared_.count(f) > 0; });
    };
    if (!conn_ || !std::all_of(texts.begin(), texts.end(), [&](const RowShape* s) { return ready(*s); })) {
        if (pending_ > 0) {
            pending_ = 0;
            waitFor(pendingInTransaction_);
        }
        ensureConnected();
        for (const RowShape* s : texts) {
            const HeldRow& first = *std::find_if(rows.begin(), rows.end(), [s](const HeldRow& r) { return r.shape == s; });
            prepared(s->single, Params::positional(first.values));
            for (const std::string& form : s->forms) prepared(form, {});
        }
    }
    if (pending_ == 0 && flights_.empty()) readyToSend();
    for (const RowShape* s : texts) {
        std::vector<HeldRow*> of;
        for (HeldRow& r : rows)
            if (r.shape == s) of.push_back(&r);
        for (std::size_t i = 0; i < of.size();) {
            std::size_t n = kRowsPerStatement, form = s->forms.size() - 1;
            while (n > of.size() - i) {
                n /= 2;
                --form;
            }
            std::vector<Value> values;
            const auto rowValues = [this](HeldRow& r) -> std::vector<Value>& {
                return r.inBlock == kNotInBlock ? r.values : block_[r.inBlock].values;
            };
            if (n == 1) {
                values = rowValues(*of[i]);
            } else {
                values.reserve(n * s->names.size());
                for (std::size_t r = i; r < i + n; ++r)
                    for (const Value& v : rowValues(*of[r])) values.push_back(v);
            }
            const std::string& text = n == 1 ? s->single : s->forms[form];
            sendPrepared(prepared_.at(text)->name, std::move(values), of[i]->number, false);
            i += n;
        }
    }
}

void TargetConnection::prepareRow(const std::string& sql) {
    RowShape& shape = rowShape(sql);
    prepareShape(shape, {});
}

void TargetConnection::sendRowAlone(const std::string& sql, const Params& params) {
    beginUnit();
    sendRow(sql, params);
    endUnit();
}

void TargetConnection::beginUnit() {
    endUnit();
    ++unitId_;
    // A block begins with no transaction at the server (a "commit work" ends
    // the caller's there): after a block on its way, or what was sent outside
    // a transaction, which is waited for first.
    if (!blockOpen_ && !replaying_) {
        if (!flights_.empty()) {
            blockOpen_ = true;
        } else if (pending_ == 0) {
            ensureConnected();
            blockOpen_ = !isTransactionOpen(PQtransactionStatus(conn_));
        } else if (!pendingInTransaction_) {
            sync();
            ensureConnected();
            blockOpen_ = !isTransactionOpen(PQtransactionStatus(conn_));
        }
    }
    unitOpen_ = true;
    if (blockOpen_) ++blockUnits_;
}

void TargetConnection::endUnit() {
    if (!unitOpen_) return;
    if (blockOpen_ && !replaying_) {
        unitOpen_ = false;
        if (blockUnits_ >= kUnitsPerBlock || block_.size() >= kBlockStatements) closeBlock(false);
        return;
    }
    // Inside the caller's transaction a refusal takes everything since its
    // last commit along: the rows of several units may go together.
    const bool inTransaction =
        pending_ > 0 ? pendingInTransaction_ : conn_ && isTransactionOpen(PQtransactionStatus(conn_));
    if (!inTransaction || replaying_ || held_.size() >= 4 * kRowsPerStatement) sendHeldRows();
    unitOpen_ = false;
    if (!segmentUnits_.empty() && segmentUnits_.back().second == -1) segmentUnits_.back().second = sent_;
    if (segmentFull()) sync();
}

void TargetConnection::sync() {
    closeBlock(true);
    // A block's held rows wait for the block.
    if (!blockOpen_) sendHeldRows();
    if (pending_ == 0) return;
    pending_ = 0;
    waitFor(pendingInTransaction_);
}

// Waits for the answers of a segment the pipeline holds. Inside the
// caller's transaction a refusal aborts it and the server skips the rest, as
// row by row. In auto-commit the segment ran as a transaction of its own
// with a savepoint before each statement: a refusal is undone back to its
// savepoint and what came before it is committed, so every statement before
// it stays with the values it drew, as if each had committed on its own.
void TargetConnection::waitFor(bool inTransaction) {
    std::optional<ServerWait::Scope> waiting(std::in_place, wait_);
    if (!inTransaction && !sendControl("COMMIT")) lost(errorText(nullptr, conn_));
    if (PQpipelineSync(conn_) != 1) lost(errorText(nullptr, conn_));
    ++stats_.roundTrips;
    bool refused = false;
    std::string refusal, refusalState;
    long long refusedStatement = 0;
    // Answers come in the order sent, each with its statement (0 for
    // this side's own: BEGIN, the savepoints, COMMIT).
    std::size_t answer = 0;
    const std::vector<long long> answerOf = std::move(answerOf_);
    answerOf_.clear();
    savepoints_ = 0;
    long long changed = 0;  // by the statements the server ran
    std::vector<std::pair<long long, long long>> changedBy;  // in auto-commit: statement, rows
    while (std::optional<PgResult> answered = nextAnswer()) {
        PgResult& r = *answered;
        const ExecStatusType st = PQresultStatus(r.res);
        const long long statement = answer < answerOf.size() ? answerOf[answer] : 0;
        if (st == PGRES_COMMAND_OK) {
            const long long rows = changedRows(r.res);
            changed += rows;
            if (!inTransaction && statement != 0) changedBy.emplace_back(statement, rows);
        }
        if (st == PGRES_FATAL_ERROR && !refused) {
            refused = true;
            refusal = errorText(r.res, conn_);
            refusalState = sqlStateOf(r.res);
            refusedStatement = statement;
        }
        // Statements skipped after a refusal still answer, so the count stays aligned.
        ++answer;
    }
    // What follows undoes a refusal; a stop cancels the wait, not the undo.
    waiting.reset();
    if (PQexitPipelineMode(conn_) != 1) lost(errorText(nullptr, conn_));
    std::vector<Recorded> recorded = std::move(recorded_);
    recorded_.clear();
    // An open unit's part in the next segment begins at a savepoint of its own.
    std::vector<std::pair<long long, long long>> units = std::move(segmentUnits_);
    segmentUnits_.clear();
    if (!refused) {
        if (inTransaction) rowsUncommitted_ += changed;
        else stats_.rowsStored += changed;
        return;
    }

    // A refusal that is only left out: the statements after it, which the
    // server skipped, go again under their own numbers.
    auto at = std::find_if(recorded.begin(), recorded.end(),
                           [&](const Recorded& r) { return r.number == refusedStatement; });
    const bool skipped = !inTransaction && refusedStatement != 0 && at != recorded.end() && at->skippable;
    // What stays of the segment in auto-commit: the statements before the
    // refused one, or before its unit.
    long long keptBefore = refusedStatement;
    if (!inTransaction && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
        // A refusal inside a unit takes the unit's part of the segment along.
        bool inUnit = false;
        for (const auto& [first, last] : units)
            if (refusedStatement >= first && (last == -1 || refusedStatement <= last)) {
                inUnit = true;
                keptBefore = first;
            }
        if (skipped) keptBefore = refusedStatement;
        PgResult undo(PQexec(conn_, inUnit && !skipped ? "ROLLBACK TO SAVEPOINT rd_unidade; COMMIT"
                                                       : "ROLLBACK TO SAVEPOINT rd_linha; COMMIT"));
        ++stats_.roundTrips;
        if (broken(conn_)) lost(errorText(undo.res, conn_), sqlStateOf(undo.res));
        // A cancel that was already on its way when the wait ended may still
        // cut the undo short: the segment then goes whole, and the session is
        // back in auto-commit as this side counts it.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PgResult abandon(PQexec(conn_, "ROLLBACK"));
            ++stats_.roundTrips;
            if (broken(conn_)) lost(errorText(abandon.res, conn_), sqlStateOf(abandon.res));
            keptBefore = segmentFirst_;
        }
    }
    // In auto-commit those before the refusal (or its unit) stay; inside a
    // transaction the refusal aborted it and nothing of it will.
    if (!inTransaction)
        for (const auto& [statement, rows] : changedBy)
            if (statement < keptBefore) stats_.rowsStored += rows;
    if (skipped) {
        std::vector<Recorded> rest(std::make_move_iterator(at + 1), std::make_move_iterator(recorded.end()));
        replay(std::move(rest));
        return;
    }
    throw DbError(refusal, refusalState, refusedStatement);
}

void TargetConnection::replay(std::vector<Recorded> rest) {
    if (rest.empty()) return;
    // Each goes again as it would on its own, with a savepoint of its own.
    const bool unit = unitOpen_;
    unitOpen_ = false;
    for (Recorded& r : rest) sendPrepared(r.name, std::move(r.values), r.number, r.skippable);
    unitOpen_ = unit;
    sync();
}

}  // namespace rd
