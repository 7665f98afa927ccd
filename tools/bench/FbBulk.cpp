#include "FbBulk.h"

#include "data/FirebirdSqlda.h"
#include "data/FirebirdStatus.h"
#include "data/SourceConnection.h"

#include <ibase.h>

namespace rd::bench {

namespace {

constexpr unsigned short kDialect = 3;

// The attachment is made as SourceConnection makes it (its parameter block
// is private to it): the same items, so that the same settings reach the
// same file.
void addText(std::string& dpb, char item, const std::string& value) {
    if (value.empty()) return;
    const std::size_t n = value.size() > 255 ? 255 : value.size();
    dpb.push_back(item);
    dpb.push_back(static_cast<char>(n));
    dpb.append(value, 0, n);
}

}  // namespace

struct FbBulk::Impl {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    struct Statement {
        isc_stmt_handle handle = 0;
        firebird::Sqlda in;
    };
    std::vector<std::unique_ptr<Statement>> statements;

    void start() {
        // A generator's own transaction: nobody else writes these tables.
        static const char kTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
        ISC_STATUS_ARRAY status;
        isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof kTpb), kTpb);
        firebird::check(status);
    }
};

FbBulk::FbBulk(const ConnectionSettings& s) : impl_(std::make_unique<Impl>()) {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    // The path is UTF-8, said so as SourceConnection (which created the
    // file) says it: an accented path then names that file whatever the
    // process's character type.
    dpb.push_back(static_cast<char>(isc_dpb_utf8_filename));
    dpb.push_back(0);
    addText(dpb, isc_dpb_user_name, s.user);
    addText(dpb, isc_dpb_password, s.password);
    addText(dpb, isc_dpb_lc_ctype, "WIN1252");
    std::string path = s.database;
    if (!SourceConnection::isEmbeddedHost(s.host))
        path = s.host + (s.port ? "/" + std::to_string(s.port) : "") + ":" + s.database;
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, 0, path.c_str(), &impl_->db, static_cast<short>(dpb.size()), dpb.data());
    firebird::check(status);
    impl_->start();
}

FbBulk::~FbBulk() {
    ISC_STATUS_ARRAY status;
    for (auto& st : impl_->statements) isc_dsql_free_statement(status, &st->handle, DSQL_drop);
    if (impl_->tr) isc_rollback_transaction(status, &impl_->tr);
    if (impl_->db) isc_detach_database(status, &impl_->db);
}

int FbBulk::prepare(const std::string& sql) {
    auto st = std::make_unique<Impl::Statement>();
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, &impl_->db, &st->handle);
    firebird::check(status);
    isc_dsql_prepare(status, &impl_->tr, &st->handle, 0, sql.c_str(), kDialect, nullptr);
    firebird::check(status);
    impl_->statements.push_back(std::move(st));
    return static_cast<int>(impl_->statements.size()) - 1;
}

void FbBulk::insert(int statement, const std::vector<Value>& values) {
    Impl::Statement& st = *impl_->statements.at(statement);
    st.in.bind(values);
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, &impl_->tr, &st.handle, kDialect, st.in.get());
    firebird::check(status);
    ++rows_;
}

void FbBulk::commit() {
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &impl_->tr);
    firebird::check(status);
    impl_->start();
}

}  // namespace rd::bench
