#pragma once

// Terminal input as the PC keyboard delivers it: every key's byte as it comes, no echo,
// no line editing, no signal or flow-control keys, Enter as CR. Output is left alone.

#include <termios.h>

namespace varlosk::posix {

// `modes` with raw input; a read waits for `minimum_bytes` (0: returns what is there).
termios raw_input_modes(termios modes, cc_t minimum_bytes);

// Whether `fd` is the program's controlling terminal (however it was opened: /dev/tty
// itself names no particular device).
bool is_controlling_terminal(int fd);

// Whether `fd` and `other_fd` are the same terminal.
bool same_terminal(int fd, int other_fd);

} // namespace varlosk::posix
