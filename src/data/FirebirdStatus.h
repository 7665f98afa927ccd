#pragma once

#include <ibase.h>

#include <string>

namespace rd::firebird {

// Throws DbError with the client library's full message (every line of the
// status vector, in UTF-8) and the SQLSTATE when the status vector holds an
// error.
void check(const ISC_STATUS* status);

// The message of a failed status vector, lines joined by newlines.
std::string message(const ISC_STATUS* status);

}  // namespace rd::firebird
