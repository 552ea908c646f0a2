#pragma once

// Which terminal a descriptor is: the controlling terminal, or the same one as another.

namespace varlosk::posix {

// Whether `fd` is the program's controlling terminal (however it was opened: /dev/tty
// itself names no particular device).
bool is_controlling_terminal(int fd);

// Whether `fd` and `other_fd` are the same terminal.
bool same_terminal(int fd, int other_fd);

} // namespace varlosk::posix
