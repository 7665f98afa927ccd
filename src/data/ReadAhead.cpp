#include "ReadAhead.h"

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rd {
namespace {

// The rows a reader makes are freed on the walk's thread. The GNU allocator
// gives each new thread an arena of its own and keeps in it what is freed
// there, so every reader would add its own few megabytes to the process;
// with one arena the process stays the size it was without readers.
void oneAllocatorArena() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 1); });
#endif
}

}  // namespace

ReadAhead::ReadAhead(Producer producer, std::size_t blockRows, std::size_t depth)
    : producer_(std::move(producer)), blockRows_(blockRows ? blockRows : 1), depth_(depth ? depth : 1) {
    oneAllocatorArena();
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    space_.notify_all();
    thread_.join();
}

void ReadAhead::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            space_.wait(lock, [&] { return stop_ || queue_.size() < depth_; });
            if (stop_) return;
        }
        Rows rows;
        rows.reserve(blockRows_);
        bool more = false;
        std::exception_ptr failure;
        try {
            more = producer_(rows, blockRows_, stop_);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!rows.empty()) queue_.push_back(std::move(rows));
            failure_ = failure;
            ended_ = !more;
        }
        ready_.notify_one();
        if (!more) return;
    }
}

void ReadAhead::take(ResultSet& out, std::size_t max) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (out.rowCount() < max) {
        ready_.wait(lock, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return;
        }
        Rows& block = queue_.front();
        while (front_ < block.size() && out.rowCount() < max) out.addRow(std::move(block[front_++]));
        if (front_ == block.size()) {
            queue_.pop_front();
            front_ = 0;
            space_.notify_one();
        }
    }
}

}  // namespace rd
