#pragma once

// The terminal modes the run sets on a descriptor, remembered first so that every end,
// a SIGTERM or SIGHUP included, puts them back.

namespace varlosk::posix {

// For the whole run on standard input: no echo, no line editing, no signal keys; a read
// waits for one byte. False when `descriptor` is no terminal.
bool set_run_modes(int descriptor);
// DOS's raw mode on a character device: no echo, no line editing, and the bytes as typed
// (Enter gives CR). False when `descriptor` is no terminal.
bool set_raw_modes(int descriptor);
// Puts back what the first of these calls found on `descriptor`.
void put_back_modes(int descriptor);

} // namespace varlosk::posix
