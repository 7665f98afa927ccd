#pragma once

#include "Value.h"

#include <ibase.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace rd::firebird {

// An XSQLDA with the buffers its variables point to. As an output area it
// receives the columns of a prepared statement and reads them as rd::Value;
// as an input area it carries parameter values, each sent in the type of
// its rd::Value (the server converts to the parameter's own type).
class Sqlda {
public:
    explicit Sqlda(int capacity = 1);
    Sqlda(const Sqlda&) = delete;
    Sqlda& operator=(const Sqlda&) = delete;

    XSQLDA* get() { return area_.get(); }
    int size() const { return area_->sqld; }
    // After a describe: true when the statement has more columns than room.
    bool tooSmall() const { return area_->sqld > area_->sqln; }
    void reserve(int capacity);  // drops the described contents

    // Output: points every described column at a buffer of its size.
    void allocateColumns();
    std::string columnName(int i) const;
    // Blob columns are read through the database and transaction handles.
    Value value(int i, isc_db_handle* db, isc_tr_handle* tr) const;

    // Input: one variable per value, in order.
    void bind(const std::vector<Value>& values);

private:
    char* buffer(int i, std::size_t bytes);

    struct Free { void operator()(XSQLDA* p) const; };
    std::unique_ptr<XSQLDA, Free> area_;
    std::vector<std::vector<std::max_align_t>> buffers_;
    std::vector<short> indicators_;
};

}  // namespace rd::firebird
