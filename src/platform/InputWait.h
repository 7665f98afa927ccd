#pragma once

namespace rd::platform {

// A wait on standard input that a stop can end, so an interrupt never waits
// for the person to type.

// Ends the current and every later wait until resetInputWait; safe from any thread.
void wakeInputWait();
void resetInputWait();
// Returns once standard input has something to read (or has ended) or the wait was woken.
void waitForInput();

}  // namespace rd::platform
