/*
 * Counts walked rows, clearing the count only after flush_ returns, so a throwing flush leaves
 * them pending.
 */
#include "migration/engine/BatchCommit.h"

namespace rd {

void BatchCommit::rowWalked() {
    ++pending_;
    if (pending_ > 1000) {
        flush_();
        pending_ = 0;
    }
}

void BatchCommit::finish() {
    if (pending_ > 0) {
        flush_();
        pending_ = 0;
    }
}

}  // namespace rd
