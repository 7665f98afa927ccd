/*
 * Sends a block's statements together and falls back to the caller's row-by-row callback when the
 * server refuses them.
 */
#include "BlockWrite.h"

#include "DbError.h"

namespace rd {

void writeBlock(TargetConnection& target, const TargetStatements& block, const std::function<void()>& rowByRow) {
    // A refusal of what was sent before is that row's, not the block's.
    target.sync();
    if (block.empty()) {
        rowByRow();
        target.sync();
        return;
    }
    const bool inTransaction = !target.autoCommit();
    // PostgreSQL aborts the whole transaction on an error; rolling back to this savepoint keeps
    // the earlier work and lets the rows be sent.
    if (inTransaction) target.exec("savepoint rd_bloco");
    try {
        for (const TargetStatement& s : block) target.send(s.sql, s.params);
        target.sync();
    } catch (const DbError& e) {
        if (!target.connected() || e.sqlState().rfind("08", 0) == 0) throw;
        if (inTransaction) target.exec("rollback to savepoint rd_bloco");
        rowByRow();
        target.sync();
        return;
    }
    if (inTransaction) target.exec("release savepoint rd_bloco");
}

}  // namespace rd
