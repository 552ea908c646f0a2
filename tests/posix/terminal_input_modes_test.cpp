// The terminal's input modes for each use: which flags each turns off, and that it leaves
// every other setting as it found it.

#include "platform/posix/terminal_input_modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <termios.h>

namespace varlosk::posix {
namespace {

struct UseCase {
  const char* what;
  TerminalUse use;
  tcflag_t local_off;
  tcflag_t input_off;
  cc_t minimum_bytes;
};

// Every use turns off echo and line editing; the rows differ where a use keeps a key's
// meaning.
const UseCase use_cases[] = {
    // Ctrl-S is a key like any other; Enter, the eighth bit and Ctrl-V are as the user
    // set them.
    {"the run", TerminalUse::run, ECHO | ECHONL | ICANON | ISIG, IXON, 1},
    // Enter as CR; the device's signal and flow-control keys stay its own.
    {"DOS's raw mode on a device", TerminalUse::raw_device, ECHO | ECHONL | ICANON,
     ICRNL | INLCR | IGNCR, 1},
    {"the keyboard", TerminalUse::keyboard, ECHO | ECHONL | ICANON | ISIG | IEXTEN,
     ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT, 1},
    // A read returns what has come: the wait is the request's deadline.
    {"the cursor's answer", TerminalUse::cursor_answer, ECHO | ECHONL | ICANON | ISIG | IEXTEN,
     ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT, 0},
};

termios every_flag_set() {
  termios modes{};
  modes.c_iflag = ~tcflag_t{0};
  modes.c_oflag = ~tcflag_t{0};
  modes.c_cflag = ~tcflag_t{0};
  modes.c_lflag = ~tcflag_t{0};
  for (std::size_t index = 0; index < NCCS; ++index) {
    modes.c_cc[index] = static_cast<cc_t>(0x40 + index);
  }
  return modes;
}

TEST(TerminalModesFor, EachUseTurnsOffItsFlagsAndKeepsTheRest) {
  const termios found = every_flag_set();
  for (const UseCase& c : use_cases) {
    SCOPED_TRACE(c.what);
    const termios modes = terminal_modes_for(found, c.use);
    EXPECT_EQ(modes.c_lflag, ~c.local_off);
    EXPECT_EQ(modes.c_iflag, ~c.input_off);
    EXPECT_EQ(modes.c_oflag, found.c_oflag) << "output is left alone";
    EXPECT_EQ(modes.c_cflag, found.c_cflag);
    EXPECT_EQ(modes.c_cc[VMIN], c.minimum_bytes);
    EXPECT_EQ(modes.c_cc[VTIME], 0) << "no timer between bytes";
    for (std::size_t index = 0; index < NCCS; ++index) {
      if (index != VMIN && index != VTIME) {
        EXPECT_EQ(modes.c_cc[index], found.c_cc[index]) << "control character " << index;
      }
    }
  }
}

TEST(TerminalModesFor, SetsNoFlagThatWasOff) {
  termios found{};
  std::memset(&found, 0, sizeof found);
  for (const UseCase& c : use_cases) {
    SCOPED_TRACE(c.what);
    const termios modes = terminal_modes_for(found, c.use);
    EXPECT_EQ(modes.c_lflag, 0U);
    EXPECT_EQ(modes.c_iflag, 0U);
    EXPECT_EQ(modes.c_oflag, 0U);
    EXPECT_EQ(modes.c_cflag, 0U);
  }
}

} // namespace
} // namespace varlosk::posix
