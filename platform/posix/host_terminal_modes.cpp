#include "platform/posix/host_terminal_modes.h"

#include "platform/posix/host_retry.h"
#include "platform/posix/terminal_restore.h"

#include <termios.h>

namespace varlosk::posix {

namespace {

template <typename Change> bool change_modes(int descriptor, Change change) {
  termios modes{};
  if (tcgetattr(descriptor, &modes) != 0) {
    return false;
  }
  remember_terminal_modes(descriptor, modes);
  change(modes);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return retry_on_interrupt([&] { return tcsetattr(descriptor, TCSANOW, &modes); }) == 0;
}

} // namespace

bool set_run_modes(int descriptor) {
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
