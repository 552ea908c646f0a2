// What the terminal Screen sends to the terminal, byte for byte, with the test as the
// terminal (an xterm description): the cursor-position request and its answer, the
// capabilities used and those never used, and the points where output must have arrived.

#include "support/child_process.h"
#include "support/occurrences.h"
#include "support/pty_session.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace varlosk::testing {

using varlosk::testing::occurrences;
using varlosk::testing::ScratchDirectory;
namespace {

using std::chrono::milliseconds;

// The driver program's path, fixed at build time by a macro. Each test runs it with a script to
// carry out and the path of a report to write.
const std::string screen_driver = VARLOSK_SCREEN_DRIVER;
// The upper limit of a single wait, not of a whole test: each read_until, wait_for_text and
// wait_for_exit starts its own 20 seconds.
constexpr milliseconds deadline{20000};

// The standard request for the cursor's position; a terminal answers with ESC [ row ; column R,
// counted from 1.
constexpr std::string_view cursor_request = "\x1b[6n";

// A newline at the end of the text adds no empty line, and empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Runs the driver on a pseudo-terminal whose other end the test holds. The usual order is to
// construct it, answer the cursor request, wait for some output or report text, send keys, then
// call finish(). The tests look at the complete output only after finish().
class DriverOnPty {
public:
  // The script is written before the driver starts, while the report's path is only named here,
  // for the driver to fill in.
  DriverOnPty(const std::string& script, PtyOptions options = {})
      : session_({screen_driver, files_.write("script", script), files_.file("report")},
                 std::move(options)) {}

  PtySession& session() { return session_; }
  const ScratchDirectory& files() const { return files_; }

  // Answers the start's cursor-position request with row and column, 1-based.
  void answer_cursor_request(int row, int column, std::string_view typed_before = {},
                             std::string_view typed_after = {}) {
    // ASSERT_TRUE returns from this helper only, so after a missed request the calling test still
    // runs on, with the failure recorded.
    ASSERT_TRUE(session_.read_until(cursor_request, deadline)) << "no cursor-position request";
    // Everything goes in one send, so the typed keys lie directly against the answer: row 1,
    // column 1 with "xy" and "z" becomes xy ESC [1;1R z.
    session_.send(std::string(typed_before) + "\x1b[" + std::to_string(row) + ";" +
                  std::to_string(column) + "R" + std::string(typed_after));
  }

  // The exit is awaited before the report is read, so that the report can no longer grow. The
  // status check is an EXPECT, so the report is still returned after a bad exit; a missing report
  // counts as no lines.
  std::vector<std::string> finish() {
    EXPECT_EQ(session_.wait_for_exit(deadline), std::optional<int>(0));
    return lines_of(files_.read("report").value_or(""));
  }

private:
  // Must stay declared before session_, whose initializer writes the script through it.
  // Destruction runs in reverse, so the directory outlives the session.
  ScratchDirectory files_;
  PtySession session_;
};

// No cursor request is answered, because none may be sent. The report line comes before the
// drawing commands, so only the empty output shows that those wrote nothing.
TEST(TerminalStream, DumbTerminalGetsNoByte) {
  PtyOptions options;
  options.term = "dumb";
  DriverOnPty driver("report\n"
                     "store 0 0 7 cells\n"
                     "scroll 0 23 7\n"
                     "clear 0 23 7\n"
                     "hide\n"
                     "cursor 5 5\n"
                     "tty teletype\\a\\r\\n\n"
                     "text_mode 80\n"
                     "show\n",
                     options);
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 0", "mode 80 25 usable 1 cursor 0 0"}));
  EXPECT_EQ(driver.session().output(), "");
}

TEST(TerminalStream, TypeWithoutCursorAddressingGetsNoByte) {
  PtyOptions options;
  options.term = "no-such-terminal-type";
  DriverOnPty driver("report\nstore 0 0 7 cells\ntty x\n", options);
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 0", "mode 80 25 usable 1 cursor 0 0"}));
  EXPECT_EQ(driver.session().output(), "");
}

TEST(TerminalStream, OutputToAFileLeavesTheTerminalAlone) {
  // A directory of its own, since the options need the output path before the driver and its own
  // directory exist.
  ScratchDirectory output;
  PtyOptions options;
  options.standard_output_file = output.file("out");
  DriverOnPty driver("report\nstore 0 0 7 cells\ntty x\\r\\n\n", options);
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 0", "mode 80 25 usable 1 cursor 0 0"}));
  EXPECT_EQ(driver.session().output(), "");
  EXPECT_EQ(output.read("out").value_or(""), "");
}

TEST(TerminalStream, StartIsWhereTheTerminalSaysItsCursorIs) {
  DriverOnPty driver("report\n");
  // The answer counts from 1 and the report from 0, so 3;5 is reported as 2 4.
  driver.answer_cursor_request(3, 5);
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 1", "mode 80 25 usable 1 cursor 2 4"}));
  // Nothing was written, so nothing needs putting back.
  EXPECT_EQ(driver.session().output(), cursor_request);
}

// The answer is typed on the pseudo-terminal while standard input is a file, so a Screen that read
// standard input would never see it.
TEST(TerminalStream, AnswerComesOnTheControllingTerminalWhenInputIsAFile) {
  ScratchDirectory input;
  PtyOptions options;
  options.standard_input_file = input.write("in", "document\n");
  DriverOnPty driver("report\n", options);
  driver.answer_cursor_request(7, 3);
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 1", "mode 80 25 usable 1 cursor 6 2"}));
}

TEST(TerminalStream, NoAnswerMeansNoUsableMode) {
  DriverOnPty driver("report\n");
  // The driver must give up waiting by itself and still exit with 0 within the deadline; the
  // console stays 1 and only the mode becomes unusable.
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 1", "mode 80 25 usable 0 cursor 0 0"}));
}

TEST(TerminalStream, KeysTypedAroundTheAnswerComeFromTheKeyboardFirst) {
  DriverOnPty driver("keyboard\nkey\nkey\nkey\nkey\n");
  driver.answer_cursor_request(1, 1, "xy", "z");
  // Holds back "w" until the keyboard is open, so it arrives after x, y and z (120, 121, 122),
  // which were sent with the answer.
  ASSERT_TRUE(driver.files().wait_for_text("report", "keyboard 1", deadline));
  driver.session().send("w");
  EXPECT_EQ(driver.finish(), (std::vector<std::string>{"console 1", "keyboard 1", "key 120",
                                                       "key 121", "key 122", "key 119"}));
}

TEST(TerminalStream, KeyboardModesArePutBackAtTheEnd) {
  DriverOnPty driver("keyboard\nkey\n");
  driver.answer_cursor_request(1, 1);
  ASSERT_TRUE(driver.files().wait_for_text("report", "keyboard 1", deadline));
  // The driver is now waiting in its key command, so these are the modes in force while the
  // keyboard is open.
  const termios reading = driver.session().terminal_modes();
  EXPECT_EQ(reading.c_lflag & (ECHO | ICANON | ISIG), 0U);
  EXPECT_EQ(reading.c_iflag & (ICRNL | IXON), 0U);
  driver.session().send("k");
  driver.finish();
  const termios after = driver.session().terminal_modes();
  EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG), static_cast<tcflag_t>(ECHO | ICANON | ISIG));
  EXPECT_EQ(after.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
}

TEST(TerminalStream, WithoutAControllingTerminalThereIsNoKeyboard) {
  ScratchDirectory files;
  const std::string script = files.write("script", "keyboard\n");
  const std::string report = files.file("report");
  testing::CommandSetUp driver;
  driver.command = {screen_driver, script, report};
  driver.standard_input_path = "/dev/null";
  driver.standard_output_path = "/dev/null";
  driver.error_with_output = true;
  // A new session starts without a controlling terminal, so the driver cannot reach the one the
  // tests may be running on.
  driver.new_session = true;
  const pid_t child = testing::start_command(driver);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(lines_of(files.read("report").value_or("")),
            (std::vector<std::string>{"console 0", "keyboard 0"}));
}

TEST(TerminalStream, SizeComesFromTheDescriptionWhenTheTerminalHasNone) {
  PtyOptions options;
  options.columns = 0;
  options.rows = 0;
  // Values unlike the description's 80 by 24, so the result shows that the environment is not
  // consulted.
  options.environment = {"LINES=30", "COLUMNS=100"};
  DriverOnPty driver("report\n", options);
  driver.answer_cursor_request(1, 1);
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 1", "mode 80 24 usable 1 cursor 0 0"}));
}

TEST(TerminalStream, ColumnsAreAtMost254) {
  PtyOptions options;
  options.columns = 255;
  options.rows = 60;
  DriverOnPty driver("report\n", options);
  // Column 255 lies past the 254 in use, so the cursor is reported in the last one, 253 counted
  // from 0.
  driver.answer_cursor_request(60, 255);
  EXPECT_EQ(driver.finish(),
            (std::vector<std::string>{"console 1", "mode 254 60 usable 1 cursor 59 253"}));
}

TEST(TerminalStream, EverythingIsOnTheTerminalBeforeAKeyIsAwaited) {
  DriverOnPty driver("store 5 5 7 visible\n"
                     "hide\n"
                     "cursor 0 12\n"
                     "keyboard\n"
                     "key\n");
  driver.answer_cursor_request(1, 1);
  // The key is sent only after this text has arrived. Output held back until a key came would
  // leave both sides waiting, and the deadline would fail the test. Cell 5 5 is addressed as 6;6.
  ASSERT_TRUE(driver.session().read_until("\x1b[6;6Hvisible\x1b[?25l", deadline))
      << ::testing::PrintToString(driver.session().output());
  driver.session().send("k");
  EXPECT_EQ(driver.finish(), (std::vector<std::string>{"console 1", "keyboard 1", "key 107"}));
}

TEST(TerminalStream, BellRingsAtOnce) {
  DriverOnPty driver("tty \\a\nkeyboard\nkey\n");
  driver.answer_cursor_request(1, 1);
  ASSERT_TRUE(driver.session().read_until("\a", deadline));
  // Typed before the keyboard is raw, the key would be echoed.
  ASSERT_TRUE(driver.files().wait_for_text("report", "keyboard 1", deadline));
  driver.session().send("k");
  driver.finish();
  // A bell moves nothing: the cursor never needed placing.
  EXPECT_EQ(driver.session().output(), std::string(cursor_request) + "\a\x1b(B\x1b[m");
}

TEST(TerminalStream, CapabilitiesUsedAndNeverUsed) {
  DriverOnPty driver("store 0 0 7 a\n"
                     "hide\n"
                     "scroll 0 23 7\n"
                     "scroll 0 23 7\n"
                     "clear 0 23 7\n"
                     "cursor 24 1\n"
                     "tty b\\r\\n\\a\n"
                     "scroll 0 23 7\n"
                     "cursor 23 1\n"
                     "show\n");
  driver.answer_cursor_request(10, 1);
  driver.finish();
  const std::string& output = driver.session().output();
  SCOPED_TRACE(::testing::PrintToString(output));
  // In order: two ways into the alternate screen, the very visible cursor, and erasing to the end
  // of the screen and the whole of it.
  for (const std::string_view never :
       {"\x1b[?1049h", "\x1b[?47h", "\x1b[?12;25h", "\x1b[J", "\x1b[2J"}) {
    EXPECT_EQ(output.find(never), std::string::npos)
        << ::testing::PrintToString(std::string(never));
  }
  // The window's scroll region is set once for the first two scrolls, put back for the
  // teletype, whose line feed on the bottom row scrolls the whole screen, set again for the
  // last scroll and put back at the end.
  EXPECT_EQ(occurrences(output, "\x1b[1;24r"), 2U);
  EXPECT_EQ(occurrences(output, "\x1b[1;25r"), 2U);
  EXPECT_EQ(occurrences(output, "\x1b[?25l"), 1U);
  EXPECT_EQ(occurrences(output, "\a"), 1U);
  // At the end: the whole screen as the region, then the cursor placed and shown.
  EXPECT_TRUE(output.ends_with("\x1b[1;25r\x1b[24;2H\x1b[?12l\x1b[?25h"));
}

TEST(TerminalStream, RestoreTwiceWritesNothingMore) {
  DriverOnPty driver("store 0 0 7 x\n"
                     "hide\n"
                     "scroll 0 23 7\n"
                     "restore\n"
                     "keyboard\n"
                     "key\n"
                     "restore\n");
  driver.answer_cursor_request(1, 1);
  // The region first, since setting it moves the cursor; then the cursor placed and shown.
  ASSERT_TRUE(driver.session().read_until("\x1b[1;25r\x1b[1;1H\x1b[?12l\x1b[?25h", deadline))
      << ::testing::PrintToString(driver.session().output());
  ASSERT_TRUE(driver.files().wait_for_text("report", "keyboard 1", deadline));
  // A copy taken between the two restores: the driver waits for a key here, so whatever the second
  // restore or the exit wrote would make the final output differ.
  const std::string after_first = driver.session().output();
  driver.session().send("k");
  driver.finish();
  EXPECT_EQ(driver.session().output(), after_first);
}

// The high hex digit is the background and the low one the foreground, in the PC's colour order,
// where red is 4 and yellow 6. The terminal numbers these 1 and 3, so 0x4e becomes 41 and, being
// bright, 93. The three texts touch, so only the first needs the cursor placed.
TEST(TerminalStream, AttributesOtherThan7AreColoursAnd7IsTheDefaultRendition) {
  DriverOnPty driver("store 3 0 0x4e 4E\nstore 3 2 7 07\nstore 3 4 0x70 70\n");
  driver.answer_cursor_request(1, 1);
  driver.finish();
  const std::string& output = driver.session().output();
  SCOPED_TRACE(::testing::PrintToString(output));
  // Yellow (6 + bright) on red (4); then the default; then black on light grey.
  EXPECT_NE(output.find("\x1b(B\x1b[m\x1b[93m\x1b[41m\x1b[4;1H4E\x1b(B\x1b[m07"
                        "\x1b(B\x1b[m\x1b[30m\x1b[47m70"),
            std::string::npos);
  // The last text was coloured, so the default rendition has to be put back at the end.
  EXPECT_TRUE(output.ends_with("\x1b(B\x1b[m"));
}

} // namespace
} // namespace varlosk::testing
