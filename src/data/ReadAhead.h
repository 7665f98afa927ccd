#pragma once

#include "ResultSet.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rd {

// Rows produced on a thread of their own while the walk uses those produced
// before, so that reading one server overlaps writing the other. At most
// `depth` blocks wait to be taken: memory is bounded by the queue, not by
// what is walked.
//
// The walk sees what it would have seen producing the rows itself: the rows
// in order, the end where the producer found it, and a failure of the
// producer at the first take() that asks for a row beyond the last one
// produced before it.
class ReadAhead {
public:
    using Rows = std::vector<std::vector<Value>>;
    // Appends at most `max` rows to `rows`; false once the end was met (the
    // last rows may come with it). `stop` turns true when the walk is closed.
    using Producer = std::function<bool(Rows& rows, std::size_t max, const std::atomic<bool>& stop)>;

    ReadAhead(Producer producer, std::size_t blockRows, std::size_t depth);
    // Stops the producer after the row it is reading and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Moves at most `max` rows into `out`, fewer only at the end; raises the
    // producer's failure once the rows before it are taken (and again at
    // every later call).
    void take(ResultSet& out, std::size_t max);

private:
    void run();

    Producer producer_;
    const std::size_t blockRows_;
    const std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a block or the end is there
    std::condition_variable space_;  // the queue has room, or stop
    std::deque<Rows> queue_;
    std::size_t front_ = 0;  // rows of queue_.front() already taken
    bool ended_ = false;
    std::exception_ptr failure_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace rd
