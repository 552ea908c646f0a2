#pragma once

// What must be put back on the terminal at every end, kept where a SIGTERM or SIGHUP
// handler can reach it: the saved modes of terminal descriptors and the byte sequence
// that resets the screen's scroll region, cursor visibility and rendition.

#include <string_view>

struct termios;

namespace varlosk::posix {

// Keeps `modes` as the state to restore on `fd` (once per descriptor; later calls for the
// same descriptor keep the first state).
void remember_terminal_modes(int fd, const termios& modes);
// Restores `fd`'s remembered modes and forgets them.
void restore_terminal_modes(int fd);

// The sequence that puts the screen back; replaced as the screen's state changes. At most
// a few hundred bytes.
void set_screen_reset_sequence(std::string_view bytes);

// Writes the screen reset sequence and restores every remembered mode. Async-signal-safe.
void restore_terminal_now();

} // namespace varlosk::posix
