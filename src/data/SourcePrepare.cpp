/*
 * Has the server parse and resolve a statement inside a short read-only transaction, with a scope
 * guard releasing both handles whether the checks pass or throw.
 */
#include "SourceConnection.h"

#include "FirebirdStatus.h"
#include "Params.h"
#include "Win1252.h"

#include <ibase.h>

namespace rd {

void SourceConnection::prepareOnly(const std::string& sql) {
    auto* db = static_cast<isc_db_handle*>(attachment());
    const std::string text = win1252::fromUtf8(parseNamedParameters(sql, Placeholder::Question).text);

    static const char kRead[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                 isc_tpb_wait};
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, db, static_cast<unsigned short>(sizeof kRead), kRead);
    firebird::check(status);
    isc_stmt_handle stmt = 0;
    // Cleanup reports here and nobody checks it, so a failed drop or rollback never throws from
    // the destructor.
    ISC_STATUS_ARRAY ignored;
    // Whatever the server answers, nothing is left open behind the check.
    struct Cleanup {
        isc_tr_handle* tr;
        isc_stmt_handle* stmt;
        ISC_STATUS* status;
        ~Cleanup() {
            // A handle still zero was never allocated, so it is skipped; the statement goes before
            // its transaction.
            if (*stmt) isc_dsql_free_statement(status, stmt, DSQL_drop);
            if (*tr) isc_rollback_transaction(status, tr);
        }
    } cleanup{&tr, &stmt, ignored};
    isc_dsql_allocate_statement(status, db, &stmt);
    firebird::check(status);
    // Length 0 means the text is null-terminated; 3 is the SQL dialect, and no output descriptor
    // is requested.
    isc_dsql_prepare(status, &tr, &stmt, 0, text.c_str(), 3, nullptr);
    firebird::check(status);
}

}  // namespace rd
