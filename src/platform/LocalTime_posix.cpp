/*
 * Converts through localtime_r, which fills the caller's struct instead of shared storage.
 */
#include "platform/LocalTime.h"

namespace rd::platform {

std::tm localTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace rd::platform
