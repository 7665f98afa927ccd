#include "TargetConnection.h"

#include "DbError.h"
#include "Text.h"
#include "Win1252.h"

#include <libpq-fe.h>

#include <cstdlib>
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

std::string sqlStateOf(const PGresult* res) {
    const char* st = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return st ? st : "";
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
        std::sscanf(s.c_str(), "%d-%d-%d", &d.year, &d.month, &d.day);
        return Value(d);
    }
    case kTimestamp:
    case kTimestampTz: {
        DateTime dt;
        double seconds = 0;
        std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%lf", &dt.date.year, &dt.date.month, &dt.date.day, &dt.hour,
                    &dt.minute, &seconds);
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

void discardNotice(void*, const char*) {}

}  // namespace

struct TargetConnection::Prepared {
    std::string name;
    std::vector<std::string> names;
};

struct TargetConnection::PgResult {
    PGresult* res = nullptr;
    explicit PgResult(PGresult* r) : res(r) {}
    PgResult(PgResult&& o) noexcept : res(o.res) { o.res = nullptr; }
    ~PgResult() {
        if (res) PQclear(res);
    }
};

TargetConnection::TargetConnection() {
    settings_.host = "localhost";
    settings_.port = 5432;
}

TargetConnection::~TargetConnection() { disconnect(); }

void TargetConnection::connect(const ConnectionSettings& settings) {
    disconnect();
    settings_ = settings;
    std::string port = settings.port > 0 ? std::to_string(settings.port) : std::string();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", "connect_timeout",
                          "application_name", "options", nullptr};
    const std::string &host = settings.host, &db = settings.database, &user = settings.user,
                      &password = settings.password;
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
    pg_conn* c = PQconnectdbParams(keys, values, 0);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        std::string msg = c ? win1252::utf8OrWin1252(text::trim(PQerrorMessage(c))) : "sem memória";
        if (c) PQfinish(c);
        throw DbError(msg);
    }
    PQsetNoticeProcessor(c, &discardNotice, nullptr);
    conn_ = c;
    autoCommit_ = true;
}

void TargetConnection::disconnect() {
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    prepared_.clear();
    autoCommit_ = true;
}

bool TargetConnection::connected() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

void TargetConnection::ensureConnected() {
    // A statement on a closed connection first opens it with the settings it holds.
    if (!conn_) connect(settings_);
}

void TargetConnection::startTransaction() {
    ensureConnected();
    if (!autoCommit_) return;  // joins the open transaction
    exec("BEGIN");
    autoCommit_ = false;
}

void TargetConnection::commit() {
    if (autoCommit_ || !conn_) return;
    autoCommit_ = true;
    // After "commit work" the server has no transaction; COMMIT then only warns.
    exec("COMMIT");
}

void TargetConnection::rollback() {
    if (autoCommit_ || !conn_) return;
    autoCommit_ = true;
    exec("ROLLBACK");
}

long long TargetConnection::exec(const std::string& sql) {
    ensureConnected();
    if (looksLikeDdl(sql) && !prepared_.empty() && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
        PgResult r(PQexec(conn_, "DEALLOCATE ALL"));
        prepared_.clear();
    }
    PgResult r(PQexec(conn_, sql.c_str()));
    ExecStatusType st = PQresultStatus(r.res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
        throw DbError(errorText(r.res, conn_), sqlStateOf(r.res));
    const char* n = PQcmdTuples(r.res);
    return n && *n ? std::atoll(n) : 0;
}

TargetConnection::Prepared& TargetConnection::prepared(const std::string& sql) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return *it->second;
    ensureConnected();
    ParsedStatement parsed = parseNamedParameters(sql, Placeholder::Dollar);
    auto p = std::make_unique<Prepared>();
    p->name = "rd_" + std::to_string(++nextStatementId_);
    p->names = parsed.names;
    const std::string& body = parsed.text;
    PgResult r(PQprepare(conn_, p->name.c_str(), body.c_str(), static_cast<int>(p->names.size()), nullptr));
    if (PQresultStatus(r.res) != PGRES_COMMAND_OK) throw DbError(errorText(r.res, conn_), sqlStateOf(r.res));
    Prepared& ref = *p;
    prepared_.emplace(sql, std::move(p));
    return ref;
}

TargetConnection::PgResult TargetConnection::run(const std::string& sql, const Params& params) {
    for (int attempt = 0;; ++attempt) {
        Prepared* p = nullptr;
        try {
            p = &prepared(sql);
        } catch (const DbError& e) {
            // A parameter whose type the server cannot infer (":X is null"):
            // prepare once more with the types of the values given.
            if (e.sqlState() != "42P18" && e.sqlState() != "42725" && e.sqlState() != "42883") throw;
            if (PQtransactionStatus(conn_) != PQTRANS_IDLE) throw;
            ParsedStatement parsed = parseNamedParameters(sql, Placeholder::Dollar);
            std::vector<Value> values = params.resolve(parsed.names);
            std::vector<Oid> types;
            for (const Value& v : values) types.push_back(typeFor(v));
            auto np = std::make_unique<Prepared>();
            np->name = "rd_" + std::to_string(++nextStatementId_);
            np->names = parsed.names;
            const std::string& body = parsed.text;
            PgResult r(PQprepare(conn_, np->name.c_str(), body.c_str(), static_cast<int>(types.size()),
                                 types.data()));
            if (PQresultStatus(r.res) != PGRES_COMMAND_OK) throw DbError(errorText(r.res, conn_), sqlStateOf(r.res));
            p = np.get();
            prepared_.emplace(sql, std::move(np));
        }
        std::vector<Value> values = params.resolve(p->names);
        std::vector<std::string> texts(values.size());
        std::vector<const char*> ptrs(values.size(), nullptr);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].isNull()) continue;
            texts[i] = values[i].sqlText();
            ptrs[i] = texts[i].c_str();
        }
        PgResult r(PQexecPrepared(conn_, p->name.c_str(), static_cast<int>(ptrs.size()), ptrs.data(), nullptr,
                                  nullptr, 0));
        ExecStatusType st = PQresultStatus(r.res);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
        std::string state = sqlStateOf(r.res);
        // A table changed under a cached plan; outside a transaction prepare again.
        if ((state == "0A000" || state == "26000") && attempt == 0 && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
            prepared_.erase(sql);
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

// Provisional: each statement waits for its answer.
void TargetConnection::send(const std::string& sql, const Params& params) { execute(sql, params); }

void TargetConnection::sync() {}

}  // namespace rd
