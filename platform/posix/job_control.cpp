#include "platform/posix/job_control.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace varlosk::posix {

bool another_group_holds(int descriptor) {
  const pid_t foreground = tcgetpgrp(descriptor);
  return foreground >= 0 && foreground != getpgrp();
}

bool wait_for_foreground(int descriptor) {
  termios modes{};
  if (tcgetattr(descriptor, &modes) != 0) {
    return false;
  }
  while (another_group_holds(descriptor)) {
    // Setting the modes it has changes nothing, but from the background the terminal
    // answers it with SIGTTOU to the whole process group, and the call goes on after the
    // stop; it is refused (EIO) for an orphaned group, which nothing could bring back.
    if (tcsetattr(descriptor, TCSANOW, &modes) == 0) {
      return !another_group_holds(descriptor);
    }
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

} // namespace varlosk::posix
