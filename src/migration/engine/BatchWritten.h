#pragma once

#include <functional>
#include <utility>

namespace rd {

// The batch rule of the areas that count written rows: the counter starts at
// 1 and is compared with 1000 after each written row, so the first flush
// comes after the 1000th row and each later one after 999 more. The flush
// after the last row is the area's own.
class BatchWritten {
public:
    explicit BatchWritten(std::function<void()> flush) : flush_(std::move(flush)) {}

    void rowWritten() {
        if (counter_ == 1000) {
            flush_();
            counter_ = 0;
        }
        ++counter_;
    }

private:
    std::function<void()> flush_;
    int counter_ = 1;
};

}  // namespace rd
