#include "platform/posix/host_terminal_modes.h"

#include "platform/posix/host_signals.h"
#include "platform/posix/job_control.h"
#include "platform/posix/terminal_restore.h"

#include <cerrno>
#include <termios.h>

namespace varlosk::posix {

namespace {

template <typename Change> bool change_modes(int descriptor, Change change) {
  termios found{};
  if (tcgetattr(descriptor, &found) != 0) {
    return false;
  }
  termios modes = found;
  change(modes);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return take_terminal_modes(descriptor, found, modes);
}

} // namespace

bool take_terminal_modes(int descriptor, const termios& found, const termios& wanted) {
  const bool remembered_here = remember_terminal_modes(descriptor, found);
  for (;;) {
    if (tcsetattr(descriptor, TCSANOW, &wanted) == 0) {
      return true;
    }
    if (errno != EINTR || end_from_outside_pending()) {
      break;
    }
  }
  if (remembered_here) {
    forget_terminal_modes(descriptor);
  }
  return false;
}

bool set_run_modes(int descriptor) {
  if (another_group_holds(descriptor)) {
    return false;
  }
  return change_modes(descriptor, [](termios& modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG);
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  });
}

bool set_raw_modes(int descriptor) {
  return change_modes(descriptor, [](termios& modes) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  });
}

void put_back_modes(int descriptor) {
  restore_terminal_modes(descriptor);
}

} // namespace varlosk::posix
