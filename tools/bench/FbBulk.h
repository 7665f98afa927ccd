#pragma once

#include "data/ConnectionSettings.h"
#include "data/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace rd::bench {

// Many rows into a Firebird database in one transaction: each insert text
// is prepared once and executed per row with its values bound.
class FbBulk {
public:
    explicit FbBulk(const ConnectionSettings& settings);
    ~FbBulk();
    FbBulk(const FbBulk&) = delete;
    FbBulk& operator=(const FbBulk&) = delete;

    // A handle for `insert`.
    int prepare(const std::string& sql);
    void insert(int statement, const std::vector<Value>& values);
    void commit();  // and goes on in a new transaction

    long long rows() const { return rows_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    long long rows_ = 0;
};

}  // namespace rd::bench
