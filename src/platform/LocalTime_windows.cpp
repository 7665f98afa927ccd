/*
 * Converts through localtime_s, whose Windows form takes the result first, then the time.
 */
#include "platform/LocalTime.h"

namespace rd::platform {

std::tm localTime(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace rd::platform
