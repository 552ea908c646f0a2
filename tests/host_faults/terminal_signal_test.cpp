// SIGTERM and SIGHUP in the middle of a run on a terminal: the program ends by the signal,
// and the terminal has its modes back and shows the cursor again.

#include "support/program_run.h"
#include "support/pty_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace varlosk::testing {
namespace {

using namespace std::chrono_literals;

// The FIFO's writing end, once the program has opened it for reading.
int open_when_read(const std::filesystem::path& fifo) {
  for (int tries = 0; tries < 1000; ++tries) {
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
      return writer;
    }
    if (errno != ENXIO) {
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

class SignalDuringARunOnATerminal : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringARunOnATerminal, PutsTheTerminalBack) {
  const int signal_number = GetParam();
  const termios fresh = testing::fresh_terminal_modes();
  testing::ScratchDirectory scratch;
  const auto fifo = scratch.path() / "doc.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string command =
      "cd '" + scratch.path().string() + "' && exec " + testing::program_command_line({"doc.fifo"});
  testing::PtySession session({"/bin/sh", "-c", command});
  // The program asks where the cursor is; the test's terminal answers.
  if (session.read_until("\x1b[6n", 5s)) {
    session.send("\x1b[3;1R");
  }
  const int writer = open_when_read(fifo);
  ASSERT_GE(writer, 0) << "the program never opened its document";
  ASSERT_EQ(write(writer, "odd", 3), 3) << "the program waits inside its first line";
  ASSERT_TRUE(session.read_until("Now processing ", 5s)) << session.output();
  std::this_thread::sleep_for(100ms);
  const termios during = session.terminal_modes();
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0U) << "no echo, no editing, no signal keys";

  ASSERT_EQ(kill(session.pid(), signal_number), 0);
  const std::optional<int> status = session.wait_for_exit(5s);
  close(writer);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 128 + signal_number) << "ended by the signal itself";
  EXPECT_TRUE(testing::same_modes(session.terminal_modes(), fresh))
      << "the terminal's modes are back";
  const std::string& output = session.output();
  const std::size_t hidden = output.rfind("\x1b[?25l");
  ASSERT_NE(hidden, std::string::npos) << "the run hid the cursor";
  EXPECT_NE(output.find("\x1b[?25h", hidden), std::string::npos) << "and shows it again";
}

INSTANTIATE_TEST_SUITE_P(TermAndHangUp, SignalDuringARunOnATerminal,
                         ::testing::Values(SIGTERM, SIGHUP));

} // namespace
} // namespace varlosk::testing
