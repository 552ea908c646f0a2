/*
 * Derives raw input modes from given ones and tells whether two descriptors reach one terminal.
 */
#include "platform/posix/raw_terminal_input.h"

#include <sys/stat.h>
#include <unistd.h>

namespace varlosk::posix {

termios raw_input_modes(termios modes, cc_t minimum_bytes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  // With no timer, VMIN alone decides: 1 blocks until a byte comes, 0 returns at once.
  modes.c_cc[VMIN] = minimum_bytes;
  modes.c_cc[VTIME] = 0;
  return modes;
}

bool is_controlling_terminal(int fd) {
  return tcgetsid(fd) != -1;
}

bool same_terminal(int fd, int other_fd) {
  if (isatty(fd) != 1 || isatty(other_fd) != 1) {
    return false;
  }
  // A process has at most one controlling terminal, so /dev/tty matches it despite its own device
  // number.
  if (is_controlling_terminal(fd) && is_controlling_terminal(other_fd)) {
    return true;
  }
  struct stat first {};
  struct stat second {};
  return fstat(fd, &first) == 0 && fstat(other_fd, &second) == 0 && first.st_rdev == second.st_rdev;
}

} // namespace varlosk::posix
