// The built program on real terminals (tmux panes) from start to end: the cells and the
// cursor it leaves are those that the main procedure leaves on a simulated PC of the same
// size started with the cursor in the same place; the fatal report with its key prompt,
// keys typed while it works, the terminal's modes, and standard output redirected. The
// table of whole runs also runs varlosk.exe under wine, in the console that wine draws on
// the pane, when VARLOSK_WINDOWS_BUILD names a Windows build tree.

#include "platform/posix/glyphs.h"
#include "platform/sim/sim_pc.h"
#include "runtime/program.h"
#include "split/split_document.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/tmux_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varlosk::testing {

using varlosk::testing::program_under_test;
using varlosk::testing::runner_for;
using varlosk::testing::ScratchDirectory;
using varlosk::testing::windows_build;
namespace {

const std::string program = program_under_test();
constexpr std::string_view key_prompt = "Hit any key to return to system";
constexpr std::chrono::milliseconds poll_interval{20};

// "page 1" to "page <count>", each ended by a line that holds its form feed.
std::string pages(int count) {
  std::string document;
  for (int page = 1; page <= count; ++page) {
    document += "page " + std::to_string(page) + "\r\nits end\f\r\n";
  }
  return document;
}

// "line 0" to "line <count - 1>", the cursor left after the last one.
std::string numbered_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += (i == 0 ? "" : "\n") + ("line " + std::to_string(i));
  }
  return lines;
}

// A host name of `length` characters without a dot; its DOS form is "NAMEXXXX.XXX".
std::string long_name(std::size_t length) {
  return "name" + std::string(length - 4, 'x');
}

std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return text;
}

// The long name as typed in upper case, so that the progress line shows it whole: on a
// POSIX host it names no file, and the name rules reach the file by its DOS form; Windows,
// whose names ignore case, hands over the file's short name instead.
std::string typed_long_name(std::size_t length) {
  return upper_case(long_name(length));
}

// The segment that a report in `text` gives; 0 when there is none.
std::uint16_t report_segment(std::string_view text) {
  constexpr std::string_view marker = " at address ";
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos || at + marker.size() + 4 > text.size()) {
    return 0;
  }
  return static_cast<std::uint16_t>(
      std::stoul(std::string(text.substr(at + marker.size(), 4)), nullptr, 16));
}

std::uint16_t report_segment(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    if (const std::uint16_t segment = report_segment(row); segment != 0) {
      return segment;
    }
  }
  return 0;
}

struct Screenful {
  std::vector<std::string> rows;
  PaneCursor cursor;
};

// The same run of the main procedure on a simulated PC.
struct SimulatedSetUp {
  int columns = 80;
  int rows = 25;
  // What the terminal showed before the program started, through the teletype, each LF
  // as the CR LF that the terminal makes of it.
  std::string prelude{};
  std::string command_tail{};
  // The document in the current directory, C:\DOCS.
  std::string dos_name{};
  std::string document{};
  // Keys the keyboard device reads; keys waiting when the key prompt empties the buffer;
  // the key that answers the prompt.
  std::string keyboard{};
  std::string typed_ahead{};
  std::string after_prompt{};
  bool redirect_output = false;
  // The host's segment, so that the reports agree to the digit.
  std::uint16_t segment = 0;
  // What the shell writes once the program has ended, through the teletype.
  std::string after_run{};
};

struct SimulatedRun {
  Screenful screen;
  int status = -1;
  int bells = 0;
  std::string output;
};

SimulatedRun simulate(const SimulatedSetUp& set_up) {
  sim::SimPc pc(static_cast<std::uint8_t>(set_up.columns), static_cast<std::uint8_t>(set_up.rows));
  for (const char byte : set_up.prelude) {
    if (byte == '\n') {
      pc.screen.teletype('\r');
    }
    pc.screen.teletype(static_cast<std::uint8_t>(byte));
  }
  if (!set_up.dos_name.empty()) {
    pc.files.write_file("C:\\DOCS\\" + set_up.dos_name, set_up.document);
  }
  pc.dos.set_command_tail(set_up.command_tail);
  pc.screen.push_keys(set_up.keyboard);
  pc.dos.type_ahead(set_up.typed_ahead);
  pc.dos.type_after_prompt(set_up.after_prompt);
  if (set_up.redirect_output) {
    pc.dos.redirect_output();
  }
  SimulatedRun run;
  run.status = start_program(pc.dos, pc.screen, split_module_name, split_document, set_up.segment);
  run.bells = pc.screen.bells();
  run.output = pc.dos.redirected_output();
  for (const char byte : set_up.after_run) {
    pc.screen.teletype(static_cast<std::uint8_t>(byte));
  }

  const posix::GlyphTable glyphs = posix::code_page_437_glyphs("UTF-8");
  for (std::uint8_t row = 0; row < pc.screen.rows(); ++row) {
    std::string text;
    for (const char byte : pc.screen.row_text(row)) {
      text += glyphs[static_cast<std::uint8_t>(byte)];
    }
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    run.screen.rows.push_back(text);
  }
  // A terminal keeps its cursor in the last column where the PC's stands past it.
  run.screen.cursor = {std::min<int>(pc.screen.cursor().column, pc.screen.columns() - 1),
                       pc.screen.cursor().row, pc.screen.cursor_visible(), false};
  return run;
}

void expect_same_screen(const Screenful& terminal, const Screenful& simulated) {
  ASSERT_EQ(terminal.rows.size(), simulated.rows.size());
  for (std::size_t row = 0; row < terminal.rows.size(); ++row) {
    EXPECT_EQ(terminal.rows[row], simulated.rows[row]) << "row " << row;
  }
  EXPECT_EQ(terminal.cursor, simulated.cursor);
}

// The pane's terminal seen from outside the pane: the keys typed that nobody has read.
class PaneTerminal {
public:
  explicit PaneTerminal(const TmuxPane& pane)
      : fd_(open(pane.display("#{pane_tty}").c_str(),
                 O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~PaneTerminal() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  PaneTerminal(const PaneTerminal&) = delete;
  PaneTerminal& operator=(const PaneTerminal&) = delete;

  // Bytes in the terminal's input queue; -1 when it cannot be asked. While the program
  // has the terminal raw, that is every key typed and not yet read.
  [[nodiscard]] int keys_waiting() const {
    int count = -1;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &count) != 0) {
      return -1;
    }
    return count;
  }

  // Whether the terminal reads keys one by one, without echo: the program's run modes,
  // or under wine a console that waits for a key (wine reads the terminal only then).
  [[nodiscard]] bool reads_keys_raw() const {
    termios modes{};
    return fd_ >= 0 && tcgetattr(fd_, &modes) == 0 && (modes.c_lflag & (ICANON | ECHO)) == 0;
  }

  // Waits until exactly `count` keys are waiting, or the deadline passes; whether they are.
  [[nodiscard]] bool wait_for_keys_waiting(int count) const {
    const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
    while (keys_waiting() != count) {
      if (std::chrono::steady_clock::now() >= give_up) {
        return false;
      }
      std::this_thread::sleep_for(poll_interval);
    }
    return true;
  }

private:
  int fd_;
};

// The writing end of a FIFO, opened once the program has opened it for reading.
class FifoWriter {
public:
  explicit FifoWriter(const std::string& path) {
    // A program that has died must fail the test, not end it.
    std::signal(SIGPIPE, SIG_IGN);
    const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
    while ((fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(poll_interval);
    }
    if (fd_ >= 0) {
      fcntl(fd_, F_SETFL, 0);
    }
  }
  ~FifoWriter() { finish(); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  [[nodiscard]] bool write_all(std::string_view bytes) const {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // The document's end, as the program reads it.
  void finish() {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

private:
  int fd_ = -1;
};

bool shows_row(const PaneState& state, std::string_view text) {
  return std::find(state.rows.begin(), state.rows.end(), text) != state.rows.end();
}

// Waits for the key prompt to have emptied the keyboard buffer, then answers it.
void answer_key_prompt(const TmuxPane& pane, const PaneTerminal& terminal, std::string_view key) {
  const PaneState waiting = pane.wait_until([&terminal](const PaneState& state) {
    return shows_row(state, key_prompt) && terminal.keys_waiting() == 0 &&
           terminal.reads_keys_raw();
  });
  EXPECT_TRUE(shows_row(waiting, key_prompt)) << "no key prompt";
  EXPECT_EQ(terminal.keys_waiting(), 0) << "keys typed before the prompt are still waiting";
  EXPECT_FALSE(waiting.cursor.alternate_screen);
  pane.type(key);
}

// ---------------------------------------------------------------------------------------
// Whole runs that leave the same screen as the simulation.

// The program with `argument`, as the pane runs it: varlosk.exe runs under wine through
// console_guard, which also fails the run when the console's modes or cursor are not
// put back.
std::vector<std::string> program_command(const std::string& argument) {
  std::vector<std::string> command = runner_for(program);
  if (!windows_build().empty()) {
    command.push_back(windows_build() + "/tests/windows/console_guard.exe");
  }
  command.push_back(program);
  command.push_back(argument);
  return command;
}

// The exit status once the program has ended, after its key prompt was answered with
// `key`. A key that comes while the prompt pauses is emptied out with the keyboard
// buffer; when the program still waits two seconds later, the key is typed again.
std::optional<int> wait_for_exit_after_answer(TmuxPane& pane, std::string_view key) {
  const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
  for (;;) {
    if (const std::optional<int> status = pane.wait_for_exit(std::chrono::seconds(2))) {
      return status;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::nullopt;
    }
    pane.type(key);
  }
}

struct ScreenRunCase {
  const char* name;
  int columns;
  int rows;
  std::string prelude;
  // The one word on the command line.
  std::string argument;
  // The document under its host name, and the DOS form the simulated PC keeps it under;
  // none for a device.
  std::string host_name;
  std::string dos_name;
  std::string document;
  // Typed into the pane as the keyboard device's document, once the first dot shows.
  std::string typed_document{};
  int status = 0;
};

std::ostream& operator<<(std::ostream& out, const ScreenRunCase& c) {
  return out << c.name;
}

// The document's name as the program shows it: the case's DOS form, or for varlosk.exe
// the short name that Windows gives the host name (under wine a hash, never guessed).
// A start of the helper that wine fails now and then, under load, gives no name: it is
// tried again, and a name never given fails the test here, not in the simulation.
std::string shown_dos_name(const ScreenRunCase& c, const ScratchDirectory& work) {
  if (windows_build().empty() || c.host_name.empty()) {
    return c.dos_name;
  }
  testing::ProgramResult asked;
  for (int attempt = 0; attempt < 5; ++attempt) {
    asked = testing::run_program(windows_build() + "/tests/windows/short_name.exe", {c.host_name},
                                 work.path());
    if (asked.status == 0 && !asked.output.empty()) {
      return asked.output;
    }
  }
  ADD_FAILURE() << "short_name.exe gave no short name for " << c.host_name << " (status "
                << asked.status << "): " << asked.output;
  return c.dos_name;
}

const std::string bottom_row_prelude_25 = numbered_lines(24) + "\n$ varlosk doc.txt\n";
const std::string bottom_row_prelude_50 = numbered_lines(49) + "\n$ varlosk doc.txt\n";
// A key typed with the keyboard document that the key prompt must discard.
constexpr std::string_view typed_ahead_key = "x";
constexpr std::string_view answer_key = "k";

class ProgramOnTerminalMatchesSimulation : public ::testing::TestWithParam<ScreenRunCase> {};

TEST_P(ProgramOnTerminalMatchesSimulation, CellsAndCursor) {
  const ScreenRunCase& c = GetParam();
  ScratchDirectory work;
  if (!c.host_name.empty()) {
    work.write(c.host_name, c.document);
  }
  PaneOptions options;
  options.columns = c.columns;
  options.rows = c.rows;
  options.prelude = c.prelude;
  options.working_directory = work.path();
  TmuxPane pane(program_command(c.argument), options);
  const PaneTerminal terminal(pane);

  if (!c.typed_document.empty()) {
    // The first dot shows once the program reads its document from the keyboard.
    const PaneState reading =
        pane.wait_until([](const PaneState& state) { return shows_row(state, "."); });
    ASSERT_TRUE(shows_row(reading, ".")) << "the program never began its first page pair";
    pane.type(c.typed_document + std::string(typed_ahead_key));
  }
  if (c.status != 0) {
    answer_key_prompt(pane, terminal, answer_key);
  }
  const std::optional<int> status =
      c.status != 0 ? wait_for_exit_after_answer(pane, answer_key) : pane.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, c.status);
  const PaneState ended = pane.state();
  const bool bell_rang = pane.display("#{window_bell_flag}") == "1";

  // Windows hands the program an existing file's short name.
  const std::string dos_name = shown_dos_name(c, work);
  const bool short_name_given = !windows_build().empty() && !c.host_name.empty();
  const SimulatedRun simulated =
      simulate({.columns = c.columns,
                .rows = c.rows,
                .prelude = c.prelude,
                .command_tail = short_name_given ? dos_name : c.argument,
                .dos_name = dos_name,
                .document = c.document,
                .keyboard = c.typed_document,
                .typed_ahead = c.typed_document.empty() ? "" : std::string(typed_ahead_key),
                .after_prompt = c.status != 0 ? std::string(answer_key) : "",
                .redirect_output = false,
                .segment = report_segment(ended.rows)});
  EXPECT_EQ(simulated.status, c.status) << "the simulation ended otherwise";
  expect_same_screen({ended.rows, ended.cursor}, simulated.screen);
  EXPECT_EQ(bell_rang, simulated.bells > 0);
  EXPECT_EQ(ended.scroll_region_top, 0);
  EXPECT_EQ(ended.scroll_region_bottom, c.rows - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramOnTerminalMatchesSimulation,
    ::testing::Values(
        ScreenRunCase{"normal_run_from_row_1", 80, 25, "", "doc.txt", "doc.txt", "DOC.TXT",
                      pages(4)},
        // The command line scrolls up one row; output starts right below it.
        ScreenRunCase{"from_the_bottom_row_of_a_full_screen", 80, 25, bottom_row_prelude_25,
                      "doc.txt", "doc.txt", "DOC.TXT", pages(60)},
        // The text on the bottom row stays; output starts above it in the cursor's column.
        ScreenRunCase{"from_the_bottom_row_holding_text", 80, 25, numbered_lines(25), "doc.txt",
                      "doc.txt", "DOC.TXT", pages(30)},
        // 80 dots fill their row; the blank after them stands alone on the next.
        // The dots fill the window: the report and the key prompt scroll the whole screen.
        ScreenRunCase{"error_run_on_a_full_screen", 80, 10, "", "doc.txt", "doc.txt", "DOC.TXT",
                      pages(201), "", 62},
        ScreenRunCase{"80_page_pairs", 80, 25, "", "doc.txt", "doc.txt", "DOC.TXT", pages(160)},
        ScreenRunCase{"100_page_pairs", 80, 25, "", "doc.txt", "doc.txt", "DOC.TXT", pages(200)},
        // 65 characters fill the row after "Now processing "; 66 to 80 start the next row;
        // 81 run over it.
        ScreenRunCase{"name_of_65_characters", 80, 25, "", long_name(65), typed_long_name(65),
                      "NAMEXXXX.XXX", pages(2)},
        ScreenRunCase{"name_of_66_characters", 80, 25, "", long_name(66), typed_long_name(66),
                      "NAMEXXXX.XXX", pages(2)},
        ScreenRunCase{"name_of_80_characters", 80, 25, "", long_name(80), typed_long_name(80),
                      "NAMEXXXX.XXX", pages(2)},
        ScreenRunCase{"name_of_81_characters", 80, 25, "", long_name(81), typed_long_name(81),
                      "NAMEXXXX.XXX", pages(2)},
        ScreenRunCase{"name_with_bytes_over_127", 80, 25, "$ varlosk\n",
                      "caf\x82\x80\x9a\xb0\xdb.\xe1\xf8", "caf\x82\x80\x9a\xb0\xdb.\xe1\xf8",
                      "CAF\x82\x80\x9a\xb0\xdb.\xe1\xf8", pages(2)},
        // The form feed clears the window above the untouched bottom row, the tab expands
        // to column 9, the bell rings; then the keyboard delivers two pages and the end
        // check on it fails with error 5.
        ScreenRunCase{"keyboard_device_with_control_bytes", 80, 25, numbered_lines(25),
                      "KYBD:\f\t\a", "", "", "", "odd\f\reven\f\r", 5},
        // The report starts on the window's last row: the teletype's line feed takes it
        // onto the bottom row, and the prompt's line feeds scroll the whole screen.
        ScreenRunCase{"keyboard_device_report_at_the_window_bottom", 80, 25,
                      numbered_lines(24) + "\n$ varlosk kybd:\n", "kybd:", "", "", "",
                      "odd\f\reven\f\r", 5},
        ScreenRunCase{"40_columns_100_page_pairs_and_a_long_name", 40, 25, "", long_name(26),
                      typed_long_name(26), "NAMEXXXX.XXX", pages(200)},
        ScreenRunCase{"132_columns_150_page_pairs_and_a_long_name", 132, 25, "", long_name(118),
                      typed_long_name(118), "NAMEXXXX.XXX", pages(300)},
        ScreenRunCase{"50_rows_from_the_bottom_row", 80, 50, bottom_row_prelude_50, "doc.txt",
                      "doc.txt", "DOC.TXT", pages(200)},
        ScreenRunCase{"132_columns_50_rows", 132, 50, "$ varlosk doc.txt\n", "doc.txt", "doc.txt",
                      "DOC.TXT", pages(4)}),
    [](const ::testing::TestParamInfo<ScreenRunCase>& info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------
// A document read slowly from a FIFO, so that keys can be typed while the program works.

// The document's name on the command line and in the directory, and its DOS form.
constexpr std::string_view fifo_name = "doc.fifo";
// The host hands the program the FIFO's name in its DOS form.
constexpr std::string_view fifo_dos_name = "DOC.FIF";

// Runs the program on the FIFO in a shell that keeps the terminal's modes from before and
// after it. Once the program has ended, the shell collects every key that the program left
// unread, without echo, up to a "Z" that the test types once keys.ready shows up.
constexpr std::string_view end_of_left_keys = "Z";

std::vector<std::string> fifo_run_command() {
  return {"/bin/sh", "-c",
          "stty -g > stty.before; \"$0\" \"$@\"; status=$?; stty -g > stty.after; stty raw -echo;"
          " : > keys.ready; while key=$(dd bs=1 count=1 2>/dev/null) && [ \"$key\" != Z ]; do"
          " printf %s \"$key\" >> keys.left; done;"
          " stty \"$(cat stty.after)\"; exit $status",
          program, std::string(fifo_name)};
}

// Waits for the program's end in a pane of fifo_run_command(), then ends the shell's
// collecting of keys; the exit status.
std::optional<int> wait_for_program_end(TmuxPane& pane, const ScratchDirectory& work) {
  const auto give_up = std::chrono::steady_clock::now() + pane_deadline;
  while (!work.exists("keys.ready")) {
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll_interval);
  }
  pane.type(end_of_left_keys);
  return pane.wait_for_exit();
}

struct FifoRun {
  FifoRun() {
    EXPECT_EQ(mkfifo(work.file(fifo_name).c_str(), 0600), 0);
    options.prelude = "$ varlosk doc.fifo\n";
    options.working_directory = work.path();
  }

  ScratchDirectory work;
  PaneOptions options;
};

// The shell's output after an error run: right below the key prompt, which stays whole,
// however the report wrapped and the screen scrolled.

struct ShellAfterErrorCase {
  const char* name;
  int columns;
  // `seq 40` first, so that the terminal has scrolled; otherwise a blank pane.
  bool after_seq_40;
};

std::ostream& operator<<(std::ostream& out, const ShellAfterErrorCase& c) {
  return out << c.name;
}

class ShellAfterErrorRun : public ::testing::TestWithParam<ShellAfterErrorCase> {};

// The document comes through a FIFO, so that a key typed while the program waits for it
// shows when the key prompt has emptied the keyboard buffer and is ready for its answer.
TEST_P(ShellAfterErrorRun, WritesOnTheRowRightBelowTheKeyPrompt) {
  const ShellAfterErrorCase& c = GetParam();
  const std::string document = pages(3);
  FifoRun run;
  run.options.columns = c.columns;
  run.options.prelude.clear();
  const std::string before = c.after_seq_40 ? "seq 40; " : "";
  TmuxPane pane({"/bin/sh", "-c",
                 before + "\"$0\" \"$1\"; status=$?; printf 'EXIT=%s' $status; exit $status",
                 program, std::string(fifo_name)},
                run.options);
  const PaneTerminal terminal(pane);
  FifoWriter writer(run.work.file(fifo_name));
  ASSERT_TRUE(writer.is_open()) << "the program never opened its document";
  ASSERT_TRUE(writer.write_all(document));
  pane.type(typed_ahead_key);
  EXPECT_TRUE(terminal.wait_for_keys_waiting(1));
  writer.finish();
  answer_key_prompt(pane, terminal, answer_key);
  ASSERT_EQ(pane.wait_for_exit(), std::optional<int>(62));
  const PaneState ended = pane.state();

  const auto prompt = std::find(ended.rows.begin(), ended.rows.end(), key_prompt);
  ASSERT_NE(prompt, ended.rows.end()) << "the key prompt was overwritten";
  const int prompt_row = static_cast<int>(prompt - ended.rows.begin());
  ASSERT_LT(prompt_row + 1, static_cast<int>(ended.rows.size()));
  EXPECT_EQ(ended.rows[prompt_row + 1], "EXIT=62");
  EXPECT_EQ(ended.cursor, (PaneCursor{7, prompt_row + 1, true, false}));

  std::string seq_40;
  for (int i = 1; c.after_seq_40 && i <= 40; ++i) {
    seq_40 += std::to_string(i) + "\n";
  }
  const SimulatedRun simulated = simulate({.columns = c.columns,
                                           .rows = 25,
                                           .prelude = seq_40,
                                           .command_tail = std::string(fifo_dos_name),
                                           .dos_name = std::string(fifo_dos_name),
                                           .document = document,
                                           .typed_ahead = std::string(typed_ahead_key),
                                           .after_prompt = std::string(answer_key),
                                           .segment = report_segment(ended.rows),
                                           .after_run = "EXIT=62"});
  EXPECT_EQ(simulated.status, 62);
  expect_same_screen({ended.rows, ended.cursor}, simulated.screen);
}

INSTANTIATE_TEST_SUITE_P(Panes, ShellAfterErrorRun,
                         ::testing::Values(ShellAfterErrorCase{"80_columns_after_seq_40", 80, true},
                                           ShellAfterErrorCase{"40_columns_after_seq_40", 40, true},
                                           ShellAfterErrorCase{"132_columns_after_seq_40", 132,
                                                               true},
                                           ShellAfterErrorCase{"80_columns_cleared", 80, false},
                                           ShellAfterErrorCase{"40_columns_cleared", 40, false},
                                           ShellAfterErrorCase{"132_columns_cleared", 132, false}),
                         [](const ::testing::TestParamInfo<ShellAfterErrorCase>& info) {
                           return std::string(info.param.name);
                         });

class ErrorRunOnTerminal : public ::testing::TestWithParam<std::string> {};

// One page: the dot of the first pair, the odd page, then the end of the document where
// the even page should begin.
TEST_P(ErrorRunOnTerminal, ReportThenPromptThatOnlyAKeyTypedAfterItAnswers) {
  const std::string& answer = GetParam();
  const std::string document = "odd page\f\r\n";
  const std::string typed_during_the_run = "ab\x03";
  FifoRun run;
  TmuxPane pane(fifo_run_command(), run.options);
  const PaneTerminal terminal(pane);
  FifoWriter writer(run.work.file(fifo_name));
  ASSERT_TRUE(writer.is_open()) << "the program never opened its document";
  ASSERT_TRUE(writer.write_all(document));
  // The program now waits for its next byte: keys typed now go nowhere until the prompt.
  pane.type(typed_during_the_run);
  EXPECT_TRUE(terminal.wait_for_keys_waiting(static_cast<int>(typed_during_the_run.size())))
      << "the keys typed during the run did not reach the terminal's input unread";
  writer.finish();

  answer_key_prompt(pane, terminal, answer);
  const std::optional<int> status = wait_for_program_end(pane, run.work);
  ASSERT_EQ(status, std::optional<int>(62)) << "the program did not end with error 62";
  const PaneState ended = pane.state();

  // The dots' row, right below it the report, an empty row, the prompt; the cursor at the
  // start of the row after the prompt, on show.
  const std::size_t dots = 7;
  ASSERT_EQ(ended.rows.size(), 25U);
  EXPECT_EQ(ended.rows[dots], ".");
  EXPECT_TRUE(std::regex_match(
      ended.rows[dots + 1],
      std::regex("Input past end of file in module VARLOSK  at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << ended.rows[dots + 1];
  EXPECT_EQ(ended.rows[dots + 2], "");
  EXPECT_EQ(ended.rows[dots + 3], key_prompt);
  EXPECT_EQ(ended.cursor, (PaneCursor{0, static_cast<int>(dots) + 4, true, false}));

  const SimulatedRun simulated = simulate({.columns = 80,
                                           .rows = 25,
                                           .prelude = run.options.prelude,
                                           .command_tail = std::string(fifo_dos_name),
                                           .dos_name = std::string(fifo_dos_name),
                                           .document = document,
                                           .keyboard = "",
                                           .typed_ahead = typed_during_the_run,
                                           .after_prompt = answer,
                                           .redirect_output = false,
                                           .segment = report_segment(ended.rows)});
  EXPECT_EQ(simulated.status, 62);
  expect_same_screen({ended.rows, ended.cursor}, simulated.screen);

  EXPECT_NE(run.work.read("stty.before").value_or(""), "");
  EXPECT_EQ(run.work.read("stty.after").value_or(""), run.work.read("stty.before").value_or(""))
      << "the terminal's modes were not put back";
  // A key typed before the prompt that answered it would leave the key typed after it.
  EXPECT_EQ(run.work.read("keys.left").value_or(""), "") << "keys were left for the shell";
}

INSTANTIATE_TEST_SUITE_P(AnswerKeys, ErrorRunOnTerminal, ::testing::Values("k", "\x03"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return std::string(info.param == "\x03" ? "ctrl_c" : "letter");
                         });

// Waits for the normal end of a run on the FIFO and checks the pane against the simulated
// PC's screen for the same document; the pane as it ended.
PaneState expect_normal_end_as_simulated(TmuxPane& pane, const FifoRun& run,
                                         const std::string& document) {
  EXPECT_EQ(wait_for_program_end(pane, run.work), std::optional<int>(0))
      << "the run did not end normally";
  const PaneState ended = pane.state();
  const SimulatedRun simulated = simulate({.columns = 80,
                                           .rows = 25,
                                           .prelude = run.options.prelude,
                                           .command_tail = std::string(fifo_dos_name),
                                           .dos_name = std::string(fifo_dos_name),
                                           .document = document});
  EXPECT_EQ(simulated.status, 0);
  expect_same_screen({ended.rows, ended.cursor}, simulated.screen);
  return ended;
}

TEST(SlowRunOnTerminal, CtrlCNeitherInterruptsNorShows) {
  const std::string document = pages(2);
  const std::size_t first_page = document.find('\f') + 3;
  FifoRun run;
  TmuxPane pane(fifo_run_command(), run.options);
  const PaneTerminal terminal(pane);
  FifoWriter writer(run.work.file(fifo_name));
  ASSERT_TRUE(writer.is_open()) << "the program never opened its document";
  ASSERT_TRUE(writer.write_all(document.substr(0, first_page)));
  pane.type("\x03");
  // Taken as a key, not as a signal, and not read by the program.
  EXPECT_TRUE(terminal.wait_for_keys_waiting(1)) << "Ctrl-C did not reach the input as a key";
  ASSERT_TRUE(writer.write_all(document.substr(first_page)));
  writer.finish();

  expect_normal_end_as_simulated(pane, run, document);
  EXPECT_EQ(run.work.read("stty.after").value_or(""), run.work.read("stty.before").value_or(""));
}

// Ctrl-S is a key like any other: the terminal's output does not stop, every dot shows; then
// SIGTERM ends the run within a second, by that signal, the page files ending at a line
// end.
TEST(SlowRunOnTerminal, CtrlSStopsNothingAndSigtermEndsTheRunAtOnce) {
  constexpr int pairs = 1000;
  const std::string document = pages(2 * pairs);
  const std::size_t first_pair = document.find("\f\r\n", document.find('\f') + 1) + 3;
  FifoRun run;
  TmuxPane pane(
      {"/bin/sh", "-c", "echo $$ > pid; exec \"$0\" \"$@\"", program, std::string(fifo_name)},
      run.options);
  FifoWriter writer(run.work.file(fifo_name));
  ASSERT_TRUE(writer.is_open()) << "the program never opened its document";
  ASSERT_TRUE(writer.write_all(document.substr(0, first_pair)));
  ASSERT_TRUE(shows_row(
      pane.wait_until([](const PaneState& state) { return shows_row(state, "."); }), "."));
  pane.type("\x13");
  ASSERT_TRUE(writer.write_all(document.substr(first_pair)));
  const auto dots_shown = [](const PaneState& state) {
    std::size_t dots = 0;
    for (const std::string& row : state.rows) {
      dots += static_cast<std::size_t>(std::count(row.begin(), row.end(), '.'));
    }
    return dots;
  };
  // The FIFO stays open: the program waits for more with every pair's dot on the screen.
  const PaneState shown = pane.wait_until(
      [&](const PaneState& state) { return dots_shown(state) >= std::size_t{pairs}; });
  ASSERT_GE(dots_shown(shown), std::size_t{pairs}) << "the output stopped after Ctrl-S";

  const pid_t program_pid = std::stoi(run.work.read("pid").value_or("0"));
  ASSERT_GT(program_pid, 0);
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(program_pid, SIGTERM), 0);
  while (kill(program_pid, 0) == 0 &&
         std::chrono::steady_clock::now() - signalled < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(1))
      << "the run did not end within a second of SIGTERM";
  EXPECT_EQ(pane.wait_for_exit(), std::optional<int>(128 + SIGTERM)) << "ended by SIGTERM itself";
  const std::string odd = run.work.read("ODD.TXT").value_or("");
  const std::string even = run.work.read("EVEN.TXT").value_or("");
  EXPECT_TRUE(odd.ends_with("\r\n") && even.ends_with("\r\n")) << "a page file ends mid-line";
  EXPECT_EQ(std::count(odd.begin(), odd.end(), '\f'), pairs) << "every odd page that came";
}

// With standard input not the terminal, flow control stays the user's, and Ctrl-S holds the
// run's output; SIGTERM then ends the run, and the screen is put back all the same: the
// cursor shows and the scroll region is the whole screen again, with no Ctrl-Q typed.
TEST(SlowRunOnTerminal, TheScreenComesBackAfterAnEndWhileCtrlSHoldsIt) {
  const std::string document = pages(2000);
  FifoRun run;
  TmuxPane pane({"/bin/sh", "-c", "echo $$ > pid; exec \"$0\" \"$@\" < /dev/null", program,
                 std::string(fifo_name)},
                run.options);
  FifoWriter writer(run.work.file(fifo_name));
  ASSERT_TRUE(writer.is_open()) << "the program never opened its document";
  ASSERT_TRUE(writer.write_all(document.substr(0, document.find('\f') + 3)));
  const PaneState drawing =
      pane.wait_until([](const PaneState& state) { return !state.cursor.visible; });
  ASSERT_FALSE(drawing.cursor.visible) << "the run never took the screen";
  pane.type("\x13");
  // More than the terminal's queue holds, so that the run waits on the held terminal.
  ASSERT_TRUE(writer.write_all(document.substr(document.find('\f') + 3, 200000)));

  const pid_t program_pid = std::stoi(run.work.read("pid").value_or("0"));
  ASSERT_GT(program_pid, 0);
  ASSERT_EQ(kill(program_pid, SIGTERM), 0);
  EXPECT_EQ(pane.wait_for_exit(), std::optional<int>(128 + SIGTERM)) << "ended by SIGTERM itself";
  const PaneState ended = pane.state();
  EXPECT_TRUE(ended.cursor.visible) << "the cursor stayed hidden";
  EXPECT_EQ(ended.scroll_region_top, 0);
  EXPECT_EQ(ended.scroll_region_bottom, run.options.rows - 1);
}

// Each dot shows when it is printed, not when its row is done: with the first page pair in
// and the FIFO held open, the program waits for the rest with its dot on the screen.
TEST(SlowRunOnTerminal, TheDotShowsBeforeTheRestOfTheDocumentArrives) {
  const std::string document = pages(4);
  const std::size_t first_pair = document.find("\f\r\n", document.find('\f') + 1) + 3;
  FifoRun run;
  TmuxPane pane(fifo_run_command(), run.options);
  FifoWriter writer(run.work.file(fifo_name));
  ASSERT_TRUE(writer.is_open()) << "the program never opened its document";
  ASSERT_TRUE(writer.write_all(document.substr(0, first_pair)));
  const PaneState waiting =
      pane.wait_until([](const PaneState& state) { return shows_row(state, "."); });
  EXPECT_TRUE(shows_row(waiting, ".")) << "no dot while the document is held open";
  EXPECT_TRUE(shows_row(waiting, "Now processing DOC.FIF"));
  ASSERT_TRUE(writer.write_all(document.substr(first_pair)));
  writer.finish();

  EXPECT_TRUE(shows_row(expect_normal_end_as_simulated(pane, run, document), ".."));
}

// One line per page, fed a piece at a time: each pair's dot shows once the pair's first
// byte has come, after a line ended by CR LF or by a CR alone, whose look-ahead then takes
// exactly that byte. A reader that waited for more than a line needs would not show it.
TEST(SlowRunOnTerminal, EachPagePairShowsOnceItsFirstByteHasCome) {
  const std::vector<std::string> pieces = {"odd\f\r\neven\f\r", "o", "dd\f\r\neven\f\r\n", "o",
                                           "dd\f\r\neven\f\r\n"};
  FifoRun run;
  TmuxPane pane(fifo_run_command(), run.options);
  FifoWriter writer(run.work.file(fifo_name));
  ASSERT_TRUE(writer.is_open()) << "the program never opened its document";
  std::string document;
  std::string dots = ".";
  for (const std::string& piece : pieces) {
    ASSERT_TRUE(writer.write_all(piece));
    document += piece;
    if (piece == "o") {
      dots += ".";
      const PaneState shown =
          pane.wait_until([&dots](const PaneState& state) { return shows_row(state, dots); });
      ASSERT_TRUE(shows_row(shown, dots)) << "pair " << dots.size() << " did not show";
    }
  }
  writer.finish();
  EXPECT_TRUE(shows_row(expect_normal_end_as_simulated(pane, run, document), "..."));
}

// The keyboard device as the document: a line ends at its CR without waiting for another
// key, so the end test after the first pair fails as soon as the even page's CR is typed.
TEST(KeyboardDocumentOnTerminal, EachLineIsTakenWhenItsCrIsTyped) {
  ScratchDirectory work;
  PaneOptions options;
  options.prelude = "$ varlosk kybd:\n";
  options.working_directory = work.path();
  TmuxPane pane({program, "kybd:"}, options);
  const PaneState reading =
      pane.wait_until([](const PaneState& state) { return shows_row(state, "."); });
  ASSERT_TRUE(shows_row(reading, ".")) << "the program never began its first page pair";
  for (const std::string_view keys : {"odd\f\r", "even\f", "\r"}) {
    pane.type(keys);
  }
  const PaneState reported =
      pane.wait_until([](const PaneState& state) { return shows_row(state, key_prompt); });
  ASSERT_TRUE(shows_row(reported, key_prompt) &&
              std::any_of(reported.rows.begin(), reported.rows.end(),
                          [](const std::string& row) {
                            return row.starts_with("Illegal function call in module VARLOSK");
                          }))
      << "the CR of the even page did not end it:\n"
      << ::testing::PrintToString(reported.rows);
  // No key waits for the prompt to discard, so a key typed before it has emptied the
  // buffer is lost: keys are typed until one answers.
  std::optional<int> status;
  for (int key = 0; key < 20 && !status; ++key) {
    pane.type(answer_key);
    status = pane.wait_for_exit(std::chrono::milliseconds(1000));
  }
  EXPECT_EQ(status, std::optional<int>(5));
  EXPECT_EQ(work.read("ODD.TXT").value_or(""), "odd\f\r\n");
  EXPECT_EQ(work.read("EVEN.TXT").value_or(""), "even\f\r\n");
}

// ---------------------------------------------------------------------------------------
// Standard output redirected to a file from a terminal session.

struct RedirectedCase {
  const char* name;
  std::string argument;
  std::string document;
  int status;
};

std::ostream& operator<<(std::ostream& out, const RedirectedCase& c) {
  return out << c.name;
}

class RedirectedOutputFromTerminal : public ::testing::TestWithParam<RedirectedCase> {};

TEST_P(RedirectedOutputFromTerminal, FileHoldsTheStreamAndTheScreenIsUntouched) {
  const RedirectedCase& c = GetParam();
  ScratchDirectory work;
  work.write(long_name(c.argument.size()), c.document);
  PaneOptions options;
  options.prelude = "$ varlosk \"$name\" > out\n";
  options.working_directory = work.path();
  // Standard input stays the terminal; an error run then still waits for no key.
  TmuxPane pane({"/bin/sh", "-c", "exec \"$0\" \"$@\" > out", program, c.argument}, options);
  const std::optional<int> status = pane.wait_for_exit();
  ASSERT_EQ(status, std::optional<int>(c.status));
  const PaneState ended = pane.state();

  std::vector<std::string> untouched(25);
  untouched[0] = "$ varlosk \"$name\" > out";
  EXPECT_EQ(ended.rows, untouched);
  EXPECT_EQ(ended.cursor, (PaneCursor{0, 1, true, false}));

  const std::string output = work.read("out").value_or("");
  const SimulatedRun simulated = simulate({.columns = 80,
                                           .rows = 25,
                                           .prelude = {},
                                           .command_tail = c.argument,
                                           .dos_name = "NAMEXXXX.XXX",
                                           .document = c.document,
                                           .redirect_output = true,
                                           .segment = report_segment(output)});
  EXPECT_EQ(simulated.status, c.status);
  EXPECT_EQ(output, simulated.output);
  // A name too long for the rest of its line stands whole on a line of its own.
  EXPECT_NE(output.find("Now processing \r\n" + upper_case(c.argument) + "\r\n"), std::string::npos)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Runs, RedirectedOutputFromTerminal,
                         ::testing::Values(RedirectedCase{"normal_run", typed_long_name(70),
                                                          pages(4), 0},
                                           RedirectedCase{"error_run_without_key_prompt",
                                                          typed_long_name(70), pages(3), 62}),
                         [](const ::testing::TestParamInfo<RedirectedCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace varlosk::testing
