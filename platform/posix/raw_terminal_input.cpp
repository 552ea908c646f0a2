#include "platform/posix/raw_terminal_input.h"

#include <sys/stat.h>
#include <unistd.h>

namespace varlosk::posix {

termios raw_input_modes(termios modes, cc_t minimum_bytes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  modes.c_cc[VMIN] = minimum_bytes;
  modes.c_cc[VTIME] = 0;
  return modes;
}

bool same_terminal(int fd, int other_fd) {
  struct stat first {};
  struct stat second {};
  if (fstat(fd, &first) != 0 || fstat(other_fd, &second) != 0) {
    return false;
  }
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev &&
         isatty(fd) == 1 && isatty(other_fd) == 1;
}

} // namespace varlosk::posix
