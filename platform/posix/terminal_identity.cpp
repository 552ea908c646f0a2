/*
 * Tells terminals apart by session first, then by device number.
 */
#include "platform/posix/terminal_identity.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace varlosk::posix {

bool is_controlling_terminal(int fd) {
  return tcgetsid(fd) != -1;
}

bool same_terminal(int fd, int other_fd) {
  if (isatty(fd) != 1 || isatty(other_fd) != 1) {
    return false;
  }
  // A session has at most one controlling terminal, so both are the same one, even when /dev/tty's
  // own st_rdev differs.
  if (is_controlling_terminal(fd) && is_controlling_terminal(other_fd)) {
    return true;
  }
  struct stat first {};
  struct stat second {};
  return fstat(fd, &first) == 0 && fstat(other_fd, &second) == 0 && first.st_rdev == second.st_rdev;
}

} // namespace varlosk::posix
