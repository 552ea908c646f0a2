#pragma once

// The terminal modes the run sets on a descriptor, remembered first so that every end,
// a SIGTERM or SIGHUP included, puts them back.

struct termios;

namespace varlosk::posix {

// Sets `wanted` on `descriptor`, `found` remembered first for every end to put back. The
// call is made again after a signal unless that is one that ends the run: a change from
// the background stops the program until it is in the foreground, and SIGTERM or SIGHUP
// must end a run stopped so rather than stop it again. False when the modes were not
// set; then nothing is remembered that this call kept.
bool take_terminal_modes(int descriptor, const termios& found, const termios& wanted);

// For the whole run on standard input: no echo, no line editing, no signal keys; a read
// waits for one byte. False when `descriptor` is no terminal, or the controlling terminal
// while the program is in the background, which it never takes.
bool set_run_modes(int descriptor);
// DOS's raw mode on a character device: no echo, no line editing, and the bytes as typed
// (Enter gives CR). False when `descriptor` is no terminal.
bool set_raw_modes(int descriptor);
// Puts back what the first of these calls found on `descriptor`.
void put_back_modes(int descriptor);

} // namespace varlosk::posix
