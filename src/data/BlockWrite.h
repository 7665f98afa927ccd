#pragma once

#include "Params.h"
#include "TargetConnection.h"

#include <cstddef>
#include <functional>
#include <string>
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

    // Writes the rows added since the last write.
    void write() {
        std::vector<Row> rows = std::move(rows_);
        rows_.clear();
        if (rows.empty()) return;
        writeBlock(target_, block_(rows), [&] {
            for (const Row& r : rows)
                for (const TargetStatement& s : single_(r)) target_.send(s.sql, s.params);
        });
    }

    // The rows walked before a failure or a stop are written as the row-by-row
    // form had sent them; a refusal among them is the failure then.
    template <class Walk>
    void walk(Walk&& body);

private:
    TargetConnection& target_;
    const std::size_t size_;
    Block block_;
    Single single_;
    std::vector<Row> rows_;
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
            write();
        } catch (const std::exception&) {
            // The stop is what the person asked for.
        }
        throw;
    } catch (const std::exception&) {
        write();
        throw;
    }
    write();
}

}  // namespace rd
