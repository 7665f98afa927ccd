#pragma once

#include <functional>

namespace rd {

// The batch rule of the large people migrations: rows are written one by one,
// and after every 1001 rows walked, and once more after the last row when
// some are pending, the migration runs its flush ("commit work").
class BatchCommit {
public:
    explicit BatchCommit(std::function<void()> flush) : flush_(std::move(flush)) {}

    // After each row walked, written or skipped.
    void rowWalked();
    // After the last row.
    void finish();

    int pending() const { return pending_; }

private:
    std::function<void()> flush_;
    int pending_ = 0;
};

}  // namespace rd
