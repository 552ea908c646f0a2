/*
 * Remembers a terminal's modes before changing them, and drops that record if the change fails.
 * Both setters read the current modes, derive the wanted ones from them and go through
 * take_terminal_modes.
 */
#include "platform/posix/host_terminal_modes.h"

#include "platform/posix/host_signals.h"
#include "platform/posix/job_control.h"
#include "platform/posix/terminal_input_modes.h"
#include "platform/posix/terminal_restore.h"

#include <cerrno>
#include <termios.h>

namespace varlosk::posix {

namespace {

bool change_modes(int descriptor, TerminalUse use) {
  termios found{};
  if (tcgetattr(descriptor, &found) != 0) {
    return false;
  }
  return take_terminal_modes(descriptor, found, terminal_modes_for(found, use));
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
  // A record that an earlier call made stays: it holds the modes found before the first change.
  if (remembered_here) {
    forget_terminal_modes(descriptor);
  }
  return false;
}

bool set_run_modes(int descriptor) {
  // Tested before the change, which from the background would stop the program with SIGTTOU.
  if (another_group_holds(descriptor)) {
    return false;
  }
  return change_modes(descriptor, TerminalUse::run);
}

bool set_raw_modes(int descriptor) {
  return change_modes(descriptor, TerminalUse::raw_device);
}

void put_back_modes(int descriptor) {
  restore_terminal_modes(descriptor);
}

} // namespace varlosk::posix
