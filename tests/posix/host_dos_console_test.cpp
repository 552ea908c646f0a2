// The host DOS's standard handles, console output, keyboard, Ctrl-C checking and signals.

#include "support/host_dos_fixture.h"

#include <gtest/gtest.h>

namespace varlosk::testing {
namespace {

// --- Standard handles, the console and the keyboard ----------------------------------

TEST_F(HostDosTest, StandardHandlesByWhatTheyAre) {
  write_host_file("in.txt", "typed");
  EXPECT_EQ(run_in_child([&] {
              const int file = open("in.txt", O_RDWR | O_CLOEXEC);
              CHILD_CHECK(file >= 0);
              CHILD_CHECK(dup2(file, 0) == 0 && dup2(file, 1) == 1);
              {
                TerminalScreen screen;
                HostDos dos({}, screen);
                CHILD_CHECK(dos.device_information(standard_input).value == 0x0002);
                CHILD_CHECK(dos.device_information(standard_output).value == 0x0002);
                CHILD_CHECK(dos.device_information(2).error == dos_error::invalid_handle);
              }
              int pipe_ends[2];
              CHILD_CHECK(pipe(pipe_ends) == 0);
              CHILD_CHECK(dup2(pipe_ends[0], 0) == 0 && dup2(pipe_ends[1], 1) == 1);
              {
                TerminalScreen screen;
                HostDos dos({}, screen);
                CHILD_CHECK(dos.device_information(standard_input).value == 0x0080);
                CHILD_CHECK(dos.device_information(standard_output).value == 0x0080);
              }
              const PseudoTerminal terminal;
              CHILD_CHECK(terminal.usable());
              const int slave = terminal.open_slave();
              CHILD_CHECK(dup2(slave, 0) == 0);
              {
                TerminalScreen screen;
                HostDos dos({}, screen);
                CHILD_CHECK(dos.device_information(standard_input).value == 0x80D3);
              }
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, RedirectedOutputGetsTheReportByteByByte) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(dup2(pipe_ends[1], 1) == 1);
              close(pipe_ends[0]);
              TerminalScreen screen;
              HostDos dos({}, screen);
              CHILD_CHECK(!screen.is_console());
              for (const char c : std::string_view("Hi\r\n")) {
                dos.direct_console_output(static_cast<std::uint8_t>(c));
              }
              CHILD_CHECK(dos.write(standard_output, bytes_of("!")).value == 1);
              return 0;
            }),
            0);
  close(pipe_ends[1]);
  char received[16] = {};
  EXPECT_EQ(read(pipe_ends[0], received, sizeof received), 5);
  EXPECT_STREQ(received, "Hi\r\n!");
  close(pipe_ends[0]);
}

// A screen that is standard output, whatever standard output is here.
class RecordingConsole : public ConsoleScreen {
public:
  [[nodiscard]] bool is_console() const override { return true; }
  void teletype(std::uint8_t byte) override { bytes.push_back(static_cast<char>(byte)); }

  std::string bytes;
};

TEST_F(HostDosTest, AConsoleScreenTakesConsoleOutputAndIsTheConsoleDevice) {
  RecordingConsole console;
  HostDos dos({}, console);
  for (const char c : std::string_view("Hi\r\n\a")) {
    dos.direct_console_output(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(console.bytes, "Hi\r\n\a");
  EXPECT_EQ(dos.device_information(standard_output).value, 0x80D3);
}

TEST_F(HostDosTest, TheKeyboardReadTakesOneKeyFromRedirectedInput) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "kx", 2), 2);
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(dup2(pipe_ends[0], 0) == 0);
              TerminalScreen screen;
              HostDos dos({}, screen);
              CHILD_CHECK(dos.flush_keyboard_and_read() == 'k');
              return 0;
            }),
            0);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// Whether process `child` waits for its standard input (Linux's /proc/<pid>/syscall: on
// x86-64 read(2) is 0, its first argument the fd; ppoll(2), which waits before the read so
// that SIGTERM can end the wait, is 271).
std::optional<bool> waits_in_read_of_standard_input(pid_t child) {
  std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
  std::string number;
  if (!(syscall >> number)) {
    return std::nullopt;
  }
  std::string first_argument;
  syscall >> first_argument; // nothing after "running"
  return (number == "0" && first_argument == "0x0") || number == "271";
}

TEST_F(HostDosTest, TheKeyboardReadDiscardsKeysTypedBeforeIt) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the wait is recognised by x86-64's system call number";
#endif
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  const int slave = terminal.open_slave();
  ASSERT_GE(slave, 0);
  // The early keys are typed, and seen to have arrived, before the child starts.
  termios single_keys{};
  ASSERT_EQ(tcgetattr(slave, &single_keys), 0);
  single_keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &single_keys), 0);
  ASSERT_EQ(write(terminal.master(), "early", 5), 5);
  pollfd arrival{slave, POLLIN, 0};
  ASSERT_EQ(poll(&arrival, 1, -1), 1);
  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  const pid_t child = start_child([&] {
    dup2(slave, 0);
    // No screen: nothing but the keyboard read may wait on standard input.
    dup2(open("/dev/null", O_WRONLY | O_CLOEXEC), 1);
    TerminalScreen screen;
    HostDos dos({}, screen);
    dos.set_ctrl_c_checking(false);
    const std::uint8_t key = dos.flush_keyboard_and_read();
    dos.set_ctrl_c_checking(true);
    (void)!write(result_pipe[1], &key, 1);
    _exit(0);
  });
  close(result_pipe[1]);
  close(slave);
  // Once the child waits in its read, its flush is behind it. A child that took an
  // early key does not wait at all.
  std::optional<bool> waiting;
  bool ended = false;
  while ((waiting = waits_in_read_of_standard_input(child)) == false) {
    if (waitpid(child, nullptr, WNOHANG) == child) {
      ended = true;
      break;
    }
    usleep(1000);
  }
  if (!ended && !waiting) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(result_pipe[0]);
    GTEST_SKIP() << "/proc/<pid>/syscall cannot be read here";
  }
  if (!ended) {
    ASSERT_EQ(write(terminal.master(), "k", 1), 1);
  }
  std::uint8_t key = 0;
  EXPECT_EQ(read(result_pipe[0], &key, 1), 1);
  EXPECT_EQ(key, 'k');
  close(result_pipe[0]);
  if (!ended) {
    waitpid(child, nullptr, 0);
  }
}

TEST_F(HostDosTest, ControlCCheckingOffSetsTheTerminalForTheRun) {
  EXPECT_EQ(run_in_child([] {
              const PseudoTerminal terminal;
              CHILD_CHECK(terminal.usable());
              CHILD_CHECK(dup2(terminal.open_slave(), 0) == 0);
              termios before{};
              CHILD_CHECK(tcgetattr(0, &before) == 0);
              CHILD_CHECK((before.c_lflag & run_mode_flags) == run_mode_flags);
              TerminalScreen screen;
              {
                HostDos dos({}, screen);
                CHILD_CHECK(dos.ctrl_c_checking());
                dos.set_ctrl_c_checking(false);
                CHILD_CHECK(!dos.ctrl_c_checking());
                termios run{};
                CHILD_CHECK(tcgetattr(0, &run) == 0);
                CHILD_CHECK((run.c_lflag & run_mode_flags) == 0);
                CHILD_CHECK(run.c_cc[VMIN] == 1 && run.c_cc[VTIME] == 0);
                // Flow control is off too: Ctrl-S is a key like any other.
                CHILD_CHECK(run.c_iflag == (before.c_iflag & ~static_cast<tcflag_t>(IXON)));
                dos.set_ctrl_c_checking(true);
                CHILD_CHECK(dos.ctrl_c_checking());
                termios after{};
                CHILD_CHECK(tcgetattr(0, &after) == 0);
                CHILD_CHECK(after.c_lflag == before.c_lflag);
                CHILD_CHECK(after.c_iflag == before.c_iflag);
                CHILD_CHECK(after.c_cc[VMIN] == before.c_cc[VMIN]);
                dos.set_ctrl_c_checking(false);
              }
              // The end of the HostDos put back what the run still held.
              termios after{};
              CHILD_CHECK(tcgetattr(0, &after) == 0);
              CHILD_CHECK(after.c_lflag == before.c_lflag);
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, ControlCCheckingWithRedirectedInputTouchesNoTerminal) {
  write_host_file("in.txt", "");
  EXPECT_EQ(run_in_child([] {
              const int file = open("in.txt", O_RDONLY | O_CLOEXEC);
              CHILD_CHECK(dup2(file, 0) == 0);
              TerminalScreen screen;
              HostDos dos({}, screen);
              dos.set_ctrl_c_checking(false);
              CHILD_CHECK(!dos.ctrl_c_checking());
              dos.set_ctrl_c_checking(true);
              CHILD_CHECK(dos.ctrl_c_checking());
              return 0;
            }),
            0);
}

void remembering_handler(int) {}

bool disposition_is(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler == handler;
}

TEST_F(HostDosTest, SignalsAreTakenOverAndPutBack) {
  EXPECT_EQ(run_in_child([this] {
              signal(SIGINT, remembering_handler);
              signal(SIGHUP, SIG_IGN); // as nohup starts a program
              signal(SIGTERM, SIG_DFL);
              signal(SIGPIPE, SIG_DFL);
              RecordingHandler handler(true);
              dos_.take_over_vectors(handler);
              for (const int ignored : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGHUP}) {
                CHILD_CHECK(disposition_is(ignored, SIG_IGN));
              }
              CHILD_CHECK(!disposition_is(SIGTERM, SIG_DFL) && !disposition_is(SIGTERM, SIG_IGN));
              CHILD_CHECK(raise(SIGINT) == 0 && raise(SIGQUIT) == 0 && raise(SIGPIPE) == 0);
              dos_.put_back_vectors();
              CHILD_CHECK(disposition_is(SIGINT, remembering_handler));
              CHILD_CHECK(disposition_is(SIGHUP, SIG_IGN));
              CHILD_CHECK(disposition_is(SIGTERM, SIG_DFL));
              CHILD_CHECK(disposition_is(SIGPIPE, SIG_DFL));

              {
                TerminalScreen screen;
                HostDos dos({}, screen);
                dos.take_over_vectors(handler);
                CHILD_CHECK(disposition_is(SIGINT, SIG_IGN));
              }
              CHILD_CHECK(disposition_is(SIGINT, remembering_handler));
              return 0;
            }),
            0);
}

class EndingSignal : public HostDosTest, public ::testing::WithParamInterface<int> {};

// The first SIGTERM or SIGHUP is kept for the run, and wakes a read that waits for a pipe:
// the run is told once, inside that read, which has taken nothing. A second one ends the
// program at once, the terminal put back.
TEST_P(EndingSignal, WakesAWaitingReadThenASecondOneEndsTheProgram) {
  const int ending_signal = GetParam();
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  const termios before = terminal.slave_modes();
  int input[2];
  int output[2];
  int told[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t child = start_child([&] {
    const int keyboard = terminal.open_slave();
    dup2(input[0], 0);
    dup2(output[1], 1);
    TerminalScreen screen;
    HostDos dos({}, screen);
    RecordingHandler handler(true);
    dos.take_over_vectors(handler);
    set_raw_modes(keyboard);
    set_screen_reset_sequence("reset");
    std::uint8_t byte = 0;
    try {
      (void)dos.read(standard_input, std::span(&byte, 1));
    } catch (const Abandoned&) {
    }
    // Told once: a later read waits again, and is no more told.
    const char report[] = {static_cast<char>('0' + handler.ends_from_outside)};
    (void)!write(told[1], report, 1);
    (void)dos.read(standard_input, std::span(&byte, 1));
    _exit(0);
  });
  close(input[0]);
  close(output[1]);
  close(told[1]);
  // The child waits in its read until the signal comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(kill(child, ending_signal), 0);
  char count = 0;
  ASSERT_EQ(read(told[0], &count, 1), 1);
  EXPECT_EQ(count, '1') << "the run is told once, inside the read";
  // Past the time in which a signal counts as the first one sent again.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(kill(child, ending_signal), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), ending_signal);
  char received[16] = {};
  EXPECT_EQ(read(output[0], received, sizeof received), 5);
  EXPECT_STREQ(received, "reset");
  EXPECT_EQ(terminal.slave_modes().c_lflag, before.c_lflag) << "the terminal's modes are back";
  close(output[0]);
  close(told[0]);
  close(input[1]);
}

// The same signal twice at once, as timeout(1) sends it to the program and its process
// group, or a closed terminal's shell and kernel send SIGHUP, is one end from outside: the
// run is told once and lives on to finish, instead of ending before its files are cut.
TEST_P(EndingSignal, TwiceAtOnceIsOneEnd) {
  const int ending_signal = GetParam();
  int input[2];
  int told[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t child = start_child([&] {
    dup2(input[0], 0);
    TerminalScreen screen;
    HostDos dos({}, screen);
    RecordingHandler handler(true);
    dos.take_over_vectors(handler);
    std::uint8_t byte = 0;
    try {
      (void)dos.read(standard_input, std::span(&byte, 1));
    } catch (const Abandoned&) {
    }
    // Finishing takes a while, in which the second signal surely comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const char report[] = {static_cast<char>('0' + handler.ends_from_outside)};
    (void)!write(told[1], report, 1);
    _exit(0);
  });
  close(input[0]);
  close(told[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(kill(child, ending_signal), 0);
  // Apart, so that the kernel does not merge them into one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(kill(child, ending_signal), 0);
  char count = 0;
  EXPECT_EQ(read(told[0], &count, 1), 1) << "the program has lived on to finish";
  EXPECT_EQ(count, '1') << "the run is told once";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(told[0]);
  close(input[1]);
}

INSTANTIATE_TEST_SUITE_P(TermAndHangUp, EndingSignal, ::testing::Values(SIGTERM, SIGHUP));

TEST(TerminalRestore, PutsModesBackNewestFirstAndWritesTheLatestResetSequence) {
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(dup2(output[1], 1) == 1);
              const int first = terminal.open_slave();
              const int second = terminal.open_slave();
              termios original{};
              CHILD_CHECK(tcgetattr(first, &original) == 0);
              remember_terminal_modes(first, original);
              termios quiet = original;
              quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
              CHILD_CHECK(tcsetattr(first, TCSANOW, &quiet) == 0);
              // The second record holds the state the first one made.
              remember_terminal_modes(second, quiet);
              termios raw = quiet;
              raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
              CHILD_CHECK(tcsetattr(second, TCSANOW, &raw) == 0);
              // A later record for the same descriptor keeps the first state.
              remember_terminal_modes(first, raw);

              set_screen_reset_sequence("old");
              set_screen_reset_sequence("new");
              restore_terminal_now();
              termios now{};
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              CHILD_CHECK(now.c_lflag == original.c_lflag);

              CHILD_CHECK(tcsetattr(first, TCSANOW, &raw) == 0);
              restore_terminal_modes(first);
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              CHILD_CHECK(now.c_lflag == original.c_lflag);
              // Forgotten once put back.
              CHILD_CHECK(tcsetattr(first, TCSANOW, &raw) == 0);
              restore_terminal_modes(first);
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              CHILD_CHECK(now.c_lflag == raw.c_lflag);
              restore_terminal_modes(second);
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              CHILD_CHECK(now.c_lflag == quiet.c_lflag);
              return 0;
            }),
            0);
  close(output[1]);
  char received[16] = {};
  EXPECT_EQ(read(output[0], received, sizeof received), 3);
  EXPECT_STREQ(received, "new");
  close(output[0]);
}

} // namespace
} // namespace varlosk::testing
