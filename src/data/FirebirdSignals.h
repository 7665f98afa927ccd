#pragma once

namespace rd::firebird {

// The client library closes every connection when it catches SIGINT or
// SIGTERM and lets the program go on with dead handles. Refuses that
// shutdown and turns it into an interrupt of the run instead.
void refuseShutdownOnSignal();

}  // namespace rd::firebird
