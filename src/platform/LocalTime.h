#pragma once

#include <ctime>

namespace rd::platform {

// The broken-down local time of `t` (thread-safe).
std::tm localTime(std::time_t t);

}  // namespace rd::platform
