#pragma once

// The size of the terminal on a descriptor, as the terminal driver knows it.

namespace varlosk::posix {

struct TerminalSize {
  int columns = 0;
  int rows = 0;

  friend bool operator==(TerminalSize, TerminalSize) = default;
};

// The driver's window size; where it reads 0 (a serial line, a pty nobody sized), the
// corresponding part of `fallback`.
TerminalSize terminal_size(int fd, TerminalSize fallback);

} // namespace varlosk::posix
