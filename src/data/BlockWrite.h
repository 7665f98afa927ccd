#pragma once

#include "Params.h"
#include "TargetConnection.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rd {

struct TargetStatement {
    std::string sql;
    Params params;
};
using TargetStatements = std::vector<TargetStatement>;

// Writes one block: the block's statements at once, and when the target
// refuses them (the block undone whole), each row's own statements from the
// block's first row, so that the refusal surfaces as its row's and leaves
// exactly the rows before it, as writing row by row does (a block without
// statements of its own is written row by row). A lost connection
// is raised as it is: what may have reached the server is not sent again.
void writeBlock(TargetConnection& target, const TargetStatements& block, const std::function<void()>& rowByRow);

// Rows written a block per statement instead of a statement per row, with the
// end state of the row-by-row form. For statements that draw no keys (a
// refused block would have drawn some that the rows then draw again).
template <class Row>
class BlockWrite {
public:
    using Block = std::function<TargetStatements(const std::vector<Row>&)>;
    using Single = std::function<TargetStatements(const Row&)>;

    // `block`: the statements that write the rows given, all at once (best one
    // statement, so the block is stored whole or not at all); `single`: one
    // row's statements as the row-by-row form sends them.
    BlockWrite(TargetConnection& target, std::size_t rowsPerBlock, Block block, Single single)
        : target_(target), size_(rowsPerBlock ? rowsPerBlock : 1), block_(std::move(block)), single_(std::move(single)) {}

    // Writes the block once it holds `rowsPerBlock` rows.
    void add(Row row) {
        rows_.push_back(std::move(row));
        if (rows_.size() >= size_) write();
    }

    // Hands the rows added since the last write to a writer of their own,
    // once the block handed before them is stored: the server stores one
    // block while the caller walks the next. A failure of the block before
    // (its refusal, as the row-by-row form had it) surfaces here, and these
    // rows are not written.
    void write() {
        std::vector<Row> rows = std::move(rows_);
        rows_.clear();
        // Made while the writer is still busy with the block before.
        TargetStatements block;
        try {
            if (!rows.empty()) block = block_(rows);
        } catch (...) {
            settle();
            throw;
        }
        settle();
        if (rows.empty()) return;
        pendingBlock_ = std::move(block);
        pending_ = std::move(rows);
        writer_ = std::thread([this] {
            try {
                writeBlock(target_, pendingBlock_, [&] { sendRows(pending_); });
            } catch (...) {
                failure_ = std::current_exception();
            }
            // The block's rows are freed here, not while the walk waits.
            pending_.clear();
            pendingBlock_.clear();
        });
    }

    // Waits for the block handed last. The connection is the writer's
    // meanwhile: call this before anything else is sent or asked on it while
    // rows are walked.
    void settle() {
        if (!writer_.joinable()) return;
        writer_.join();
        if (!failure_) return;
        // The row-by-row form ends at the refusal: nothing walked after it is written.
        rows_.clear();
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    // Writes and waits for every row added.
    void flush() {
        write();
        settle();
    }

    ~BlockWrite() {
        if (writer_.joinable()) writer_.join();
    }
    BlockWrite(const BlockWrite&) = delete;
    BlockWrite& operator=(const BlockWrite&) = delete;

    // The rows walked before a failure or a stop are written as the row-by-row
    // form had sent them; a refusal among them is the failure then.
    template <class Walk>
    void walk(Walk&& body);

private:
    void sendRows(const std::vector<Row>& rows) {
        for (const Row& r : rows)
            for (const TargetStatement& s : single_(r)) target_.send(s.sql, s.params);
    }

    TargetConnection& target_;
    const std::size_t size_;
    Block block_;
    Single single_;
    std::vector<Row> rows_;
    // The block the writer stores, and how that ended.
    std::vector<Row> pending_;
    TargetStatements pendingBlock_;
    std::thread writer_;
    std::exception_ptr failure_;
};

}  // namespace rd

#include "Interrupt.h"

#include <exception>

namespace rd {

template <class Row>
template <class Walk>
void BlockWrite<Row>::walk(Walk&& body) {
    try {
        body();
    } catch (interrupt::Interrupted&) {
        try {
            flush();
        } catch (const std::exception&) {
            // The stop is what the person asked for.
        }
        throw;
    } catch (const std::exception&) {
        flush();
        throw;
    }
    flush();
}

}  // namespace rd
