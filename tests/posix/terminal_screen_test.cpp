// The terminal Screen on a real terminal (a tmux pane): cells, scrolling, clearing, the
// teletype, the cursor and the keyboard, compared with the simulated PC's screen for the
// same calls wherever the two are meant to agree.

#include "platform/posix/glyphs.h"
#include "platform/sim/sim_pc.h"
#include "support/scratch_directory.h"
#include "support/screen_script.h"
#include "support/tmux_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace varlosk::testing {

using varlosk::testing::ScratchDirectory;
namespace {

// Runs short scripts of screen calls through a driver program in a tmux pane and checks what the
// pane shows once the driver has ended. DriverRun writes the script, starts the pane and, in
// finish, gathers rows, cursor and report lines into a ScreenSeen. run_on_simulated_pc builds the
// same struct from a SimScreen in this process, and expect_same_screen compares the two; the later
// tests spell out the expected rows instead. A test that types keys must first wait for a sign
// that the driver is ready, and the report is read only after the driver's exit.
const std::string screen_driver = VARLOSK_SCREEN_DRIVER;

// "line 0" to "line <count - 1>", the cursor left after the last one.
std::string numbered_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    // The inner parentheses make a std::string first; without them two plain character pointers
    // would be added, which does not compile.
    lines += (i == 0 ? "" : "\n") + ("line " + std::to_string(i));
  }
  return lines;
}

// A newline at the end gives no extra empty line, and an empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// What one run leaves behind, in a form both sides can fill: the rows from the top without their
// trailing blanks, the cursor counted from 0, and the lines written by the script's report and key
// commands.
struct ScreenSeen {
  std::vector<std::string> rows;
  PaneCursor cursor;
  std::vector<std::string> report;
};

using DriverCommand = std::function<std::vector<std::string>(const std::string& script_path,
                                                             const std::string& report_path)>;

// The argument list for a driver started directly; a test that needs another way of starting it
// passes its own DriverCommand with the same two paths.
std::vector<std::string> plain_driver(const std::string& script_path,
                                      const std::string& report_path) {
  return {screen_driver, script_path, report_path};
}

// One run of the driver in a pane: the script is written before the pane starts it.
class DriverRun {
public:
  DriverRun(const std::string& script, PaneOptions options,
            const DriverCommand& command = plain_driver)
      : script_path_(files_.write("script", script)), report_path_(files_.file("report")),
        pane_(command(script_path_, report_path_), std::move(options)) {}

  TmuxPane& pane() { return pane_; }
  const ScratchDirectory& files() const { return files_; }

  // Waits for the driver's end; the pane and the report as it left them. Every end puts
  // the whole screen back as the scroll region.
  ScreenSeen finish(int expected_status = 0) {
    // These checks are EXPECTs because an ASSERT cannot leave a function that returns a value;
    // after a wrong status the pane is still read, so the caller's comparisons show what was on
    // it.
    const std::optional<int> status = pane_.wait_for_exit();
    EXPECT_EQ(status, std::optional<int>(expected_status)) << "the driver did not end as meant";
    const PaneState state = pane_.state();
    EXPECT_EQ(state.scroll_region_top, 0);
    EXPECT_EQ(state.scroll_region_bottom, static_cast<int>(state.rows.size()) - 1);
    // A report that was never written counts as one without lines and so fails the caller's
    // comparison rather than stopping here.
    return {state.rows, state.cursor, lines_of(files_.read("report").value_or(""))};
  }

private:
  // The order of these members matters: the paths are made from files_, and pane_ starts the
  // driver with those paths, so it must be initialised last. Destruction runs the other way, so
  // the pane goes before the directory its driver uses.
  ScratchDirectory files_;
  std::string script_path_;
  std::string report_path_;
  TmuxPane pane_;
};

// The same script on the simulated PC, its screen as a terminal in UTF-8 shows it. The
// pane's text before the driver starts reaches the simulated screen through its teletype,
// each LF as the CR LF that the terminal makes of it.
ScreenSeen run_on_simulated_pc(const std::string& script, int columns, int rows,
                               const std::string& prelude, const std::string& keys = {}) {
  // The simulated screen takes its size in bytes: 300 columns without the limit would turn into
  // 44. The rows are not limited, so a caller must keep them below 256.
  sim::SimScreen screen(static_cast<std::uint8_t>(std::min(columns, 254)),
                        static_cast<std::uint8_t>(rows));
  for (const char byte : prelude) {
    if (byte == '\n') {
      screen.teletype('\r');
    }
    screen.teletype(static_cast<std::uint8_t>(byte));
  }
  // The keys go in before the script because the whole script runs in one call below, with no
  // later moment to type.
  screen.push_keys(keys);
  ScreenSeen seen;
  // The driver opens its report with whether it has a console; nothing writes that line here, so
  // it is added by hand to keep the two reports comparable.
  seen.report.push_back("console 1");
  ScriptRunner runner;
  runner.report = [&seen](const std::string& line) { seen.report.push_back(line); };
  run_screen_script(screen, parse_screen_script(script), runner);
  const posix::GlyphTable glyphs = posix::code_page_437_glyphs("UTF-8");
  for (std::uint8_t row = 0; row < screen.rows(); ++row) {
    std::string text;
    for (const char byte : screen.row_text(row)) {
      // The cast is needed where char is signed: the byte B0h would otherwise be a negative index
      // instead of 176, the entry for "░".
      text += glyphs[static_cast<std::uint8_t>(byte)];
    }
    // Pane rows come without trailing blanks, so they are cut here too. Byte 0 is shown as a blank
    // and is cut with them, but the no-break space of byte 255 ends in another byte in UTF-8 and
    // stays.
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    seen.rows.push_back(text);
  }
  // The driver's end puts the cursor back on show, in the last column at most.
  seen.cursor = {std::min<int>(screen.cursor().column, screen.columns() - 1),
                 std::min<int>(screen.cursor().row, screen.rows() - 1), true, false};
  return seen;
}

void expect_same_screen(const ScreenSeen& terminal, const ScreenSeen& simulated) {
  EXPECT_EQ(terminal.report, simulated.report);
  // The sizes must agree before the loop indexes both lists. A failure here leaves only this
  // function, so the cursor is not compared and the calling test goes on.
  ASSERT_EQ(terminal.rows.size(), simulated.rows.size());
  for (std::size_t row = 0; row < terminal.rows.size(); ++row) {
    EXPECT_EQ(terminal.rows[row], simulated.rows[row]) << "row " << row;
  }
  EXPECT_EQ(terminal.cursor, simulated.cursor);
}

// The name becomes part of the test's name, so it must be unique in the suite and use only
// letters, digits and underscores. The terminal type comes last so that a case can leave it out.
struct ScreenCase {
  const char* name;
  int columns;
  int rows;
  std::string prelude;
  std::string script;
  std::string term = "tmux-256color";
};

// GoogleTest prints a failing case's parameter with this operator; without it the output would be
// a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const ScreenCase& c) {
  return out << c.name;
}

// A tour of every screen operation at the edges of a screen of this size: both ends of a
// row, the window's bottom row, the screen's bottom row, the last cell.
std::string edge_script(int columns, int rows) {
  // The positions are computed from the size, so the screen needs at least 4 columns and enough
  // rows for rows 3 and 4 to lie above the last two.
  const auto number = [](int n) { return std::to_string(n); };
  std::ostringstream script;
  // On 80 by 25, EDGE fills columns 76 to 79, and ABCDEF from row 23, column 77 puts C over the W
  // and DEF on row 24. GHIJ from row 24, column 78 then runs over the last cell: the whole screen
  // moves up and IJ begins the new bottom row. The window scroll moves only rows 0 to 23, so IJ
  // stays while row 23 is blanked for "window bottom".
  script << "report\n"
         << "store 0 0 7 first\n"
         << "store 0 " << number(columns - 4) << " 7 EDGE\n"
         << "store 1 0 7 " << std::string(static_cast<std::size_t>(columns), 'x') << "cut off\n"
         << "store 2 " << number(columns - 1) << " 7 \\x01\n"
         << "store " << number(rows - 2) << " " << number(columns - 1) << " 7 W\n"
         << "cursor " << number(rows - 2) << " " << number(columns - 3) << "\n"
         << "tty ABCDEF\n"
         << "cursor " << number(rows - 1) << " " << number(columns - 2) << "\n"
         << "tty GHIJ\n"
         << "scroll 0 " << number(rows - 2) << " 7\n"
         << "store " << number(rows - 2) << " 0 7 window bottom\n"
         << "clear 3 4 7\n"
         << "report\n";
  return script.str();
}

class TerminalMatchesSimulatedScreen : public ::testing::TestWithParam<ScreenCase> {};

// The final check matters because text drawn on the alternate screen would vanish when the driver
// leaves it; the output has to remain on the normal screen.
TEST_P(TerminalMatchesSimulatedScreen, AfterTheSameCalls) {
  const ScreenCase& c = GetParam();
  PaneOptions options;
  options.columns = c.columns;
  options.rows = c.rows;
  options.prelude = c.prelude;
  options.term = c.term;
  DriverRun run(c.script, options);
  const ScreenSeen terminal = run.finish();
  const ScreenSeen simulated = run_on_simulated_pc(c.script, c.columns, c.rows, c.prelude);
  expect_same_screen(terminal, simulated);
  EXPECT_FALSE(terminal.cursor.alternate_screen);
}

// Doubled backslashes put escapes such as \x01 into the script as text, and the script's parser
// makes the bytes. Preludes of 25 numbered lines fill the pane, so each row that moves can be told
// by its number. In the teletype case, ten digits from column 70 fill row 24 up to column 79, and
// "abc" then forces a scroll of the whole screen.
INSTANTIATE_TEST_SUITE_P(
    Operations, TerminalMatchesSimulatedScreen,
    ::testing::Values(
        ScreenCase{"cells_at_absolute_positions", 80, 25, "$ varlosk\n",
                   "report\n"
                   "store 1 0 7 Hello\n"
                   "store 3 75 7 ABCDEFGHIJ\n"
                   "store 4 0 7 \\x00\\x01\\x03\\x08\\x0a\\x0d\\x1b\\x7f\\xb0\\xff|\n"
                   "store 23 79 7 Z\n"
                   "store 24 0 7 never\n"
                   "store 10 40 7 middle\n"
                   "store 10 42 7 DD\n"
                   "cursor 11 0\n"},
        ScreenCase{"the_start_is_the_terminal_cursor", 80, 25, "one\ntwo\nthree", "report\n"},
        ScreenCase{"the_start_on_the_bottom_row", 80, 25, numbered_lines(25), "report\n"},
        ScreenCase{"window_scroll_keeps_the_bottom_row", 80, 25, numbered_lines(25),
                   "scroll 0 23 7\n"
                   "scroll 0 23 7\n"
                   "store 23 0 7 new last line\n"
                   "cursor 23 13\n"},
        ScreenCase{"scroll_of_one_row_blanks_it", 80, 25, numbered_lines(25),
                   "scroll 5 5 7\n"
                   "scroll 7 9 7\n"},
        ScreenCase{"clearing_the_window", 80, 25, numbered_lines(25),
                   "clear 0 23 7\n"
                   "store 5 5 7 after\n"
                   "clear 30 40 7\n"},
        ScreenCase{"teletype_wraps_and_scrolls_the_whole_screen", 80, 25, numbered_lines(25),
                   "cursor 24 70\n"
                   "tty 0123456789abc\\r\\ndef\\nghi\n"
                   "tty \\r\\n\\r\\nend\n"},
        ScreenCase{"teletype_after_a_full_line", 80, 25, "",
                   "store 10 0 7 full\n"
                   "cursor 10 80\n"
                   "tty x\n"},
        ScreenCase{"teletype_line_feed_keeps_the_column", 80, 25, "",
                   "cursor 3 10\n"
                   "tty a\\nb\\nc\\rd\n"},
        ScreenCase{"cursor_moves_while_hidden_then_shown", 80, 25, "",
                   "store 2 2 7 text\n"
                   "hide\n"
                   "cursor 3 3\n"
                   "cursor 9 30\n"
                   "store 4 4 7 more\n"
                   "cursor 12 33\n"
                   "show\n"},
        ScreenCase{"edges_of_80_by_25", 80, 25, "", edge_script(80, 25)},
        ScreenCase{"edges_of_40_by_25", 40, 25, "", edge_script(40, 25)},
        ScreenCase{"edges_of_132_by_25", 132, 25, "", edge_script(132, 25)},
        ScreenCase{"edges_of_80_by_50", 80, 50, "", edge_script(80, 50)},
        ScreenCase{"edges_of_132_by_50", 132, 50, "", edge_script(132, 50)},
        ScreenCase{"edges_of_254_by_43", 254, 43, "", edge_script(254, 43)},
        ScreenCase{"edges_without_a_scroll_region", 80, 25, numbered_lines(25), edge_script(80, 25),
                   "ansi"}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// The pane itself would wrap only at column 300, so the driver's side has to wrap at 254 on its
// own: in this tour C lands in column 253 and D starts the next row. Anything drawn further right
// would make the rows differ.
TEST(TerminalScreen, WiderThan254ColumnsUsesTheFirst254) {
  const std::string script = edge_script(254, 25);
  PaneOptions options;
  options.columns = 300;
  DriverRun run(script, options);
  const ScreenSeen terminal = run.finish();
  const ScreenSeen simulated = run_on_simulated_pc(script, 254, 25, "");
  expect_same_screen(terminal, simulated);
}

// The key command holds the driver at a point where the hidden cursor can be observed; without it
// the script would run on to show at once.
TEST(TerminalScreen, HiddenCursorStaysHiddenUntilShown) {
  PaneOptions options;
  DriverRun run("store 2 2 7 hidden\n"
                "hide\n"
                "cursor 5 9\n"
                "cursor 7 11\n"
                "keyboard\n"
                "key\n"
                "cursor 8 12\n"
                "show\n",
                options);
  // The driver waits for a key with the cursor hidden.
  const PaneState waiting = run.pane().wait_until(
      [](const PaneState& state) { return state.rows[2] == "  hidden" && !state.cursor.visible; });
  EXPECT_EQ(waiting.rows[2], "  hidden");
  EXPECT_FALSE(waiting.cursor.visible);
  // Typed only after the wait, since the key lets the driver go on to show the cursor.
  run.pane().type("k");
  const ScreenSeen ended = run.finish();
  EXPECT_EQ(ended.cursor, (PaneCursor{12, 8, true, false}));
  EXPECT_EQ(ended.report, (std::vector<std::string>{"console 1", "keyboard 1", "key 107"}));
}

TEST(TerminalScreen, SigtermPutsTheTerminalBack) {
  PaneOptions options;
  DriverRun run("store 3 3 7 text\n"
                "hide\n"
                "scroll 0 23 7\n"
                "cursor 10 20\n"
                "present\n"
                "terminate\n",
                options);
  // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 15 = 143.
  // The script never shows the cursor again, so its visibility below comes from the driver's
  // ending.
  const ScreenSeen ended = run.finish(128 + SIGTERM);
  // The text was stored in row 3, and the scroll of rows 0 to 23 moved it up one.
  EXPECT_EQ(ended.rows[2], "   text");
  EXPECT_EQ(ended.rows[10], "");
  EXPECT_EQ(ended.cursor, (PaneCursor{20, 10, true, false}));
}

TEST(TerminalScreen, KeyboardReadsRawWithoutEcho) {
  PaneOptions options;
  DriverRun run("keyboard\nkey\nkey\nkey\nkey\nkey\nkey\n", options);
  // Keys typed earlier would meet the terminal's ordinary modes, where they are echoed and Ctrl-C
  // raises a signal instead of arriving as byte 3.
  ASSERT_TRUE(run.files().wait_for_text("report", "keyboard 1", pane_deadline));
  // Enter comes as CR; Ctrl-C, Ctrl-S and Escape are keys like any other.
  run.pane().type("a\r\x03\x13\x1b\x7f");
  const ScreenSeen ended = run.finish();
  EXPECT_EQ(ended.report, (std::vector<std::string>{"console 1", "keyboard 1", "key 97", "key 13",
                                                    "key 3", "key 19", "key 27", "key 127"}));
  EXPECT_EQ(ended.rows, std::vector<std::string>(25)) << "a key was echoed";
}

TEST(TerminalScreen, DumbTerminalIsNeverWritten) {
  PaneOptions options;
  options.term = "dumb";
  options.prelude = "$ varlosk";
  DriverRun run("report\n"
                "store 0 0 7 cells\n"
                "scroll 0 23 7\n"
                "clear 0 23 7\n"
                "hide\n"
                "cursor 5 5\n"
                "tty teletype\\a\\r\\n\n"
                "text_mode 80\n"
                "show\n"
                "report\n",
                options);
  const ScreenSeen ended = run.finish();
  std::vector<std::string> expected_rows(25);
  expected_rows[0] = "$ varlosk";
  EXPECT_EQ(ended.rows, expected_rows);
  // The cursor still stands behind the nine characters of the prelude, though the script moved it.
  EXPECT_EQ(ended.cursor, (PaneCursor{9, 0, true, false}));
  // The position is still kept without a console: the second report gives the 5 5 that was set,
  // which neither the teletype nor text_mode changed.
  EXPECT_EQ(ended.report, (std::vector<std::string>{"console 0", "mode 80 25 usable 1 cursor 0 0",
                                                    "mode 80 25 usable 1 cursor 5 5"}));
}

TEST(TerminalScreen, RedirectedStandardOutputIsNoConsole) {
  // The output file needs a directory of its own, because the one inside DriverRun does not exist
  // until the command is being built. Declared before the run, it also outlives the pane.
  ScratchDirectory output;
  const std::string out = output.file("out");
  PaneOptions options;
  options.prelude = "$ varlosk > out";
  DriverRun run(
      "report\n"
      "store 0 0 7 cells\n"
      "tty teletype\\r\\n\n"
      "report\n",
      options, [&out](const std::string& script_path, const std::string& report_path) {
        // The shell receives the driver and the paths as $0 to $3, so no path has to be quoted
        // into the command text. With exec the driver takes the shell's place, and the status that
        // finish sees is its own.
        return std::vector<std::string>{
            "/bin/sh",   "-c", "exec \"$0\" \"$1\" \"$2\" > \"$3\"", screen_driver, script_path,
            report_path, out};
      });
  const ScreenSeen ended = run.finish();
  std::vector<std::string> expected_rows(25);
  expected_rows[0] = "$ varlosk > out";
  EXPECT_EQ(ended.rows, expected_rows);
  EXPECT_EQ(output.read("out").value_or(""), "");
  EXPECT_EQ(ended.report, (std::vector<std::string>{"console 0", "mode 80 25 usable 1 cursor 0 0",
                                                    "mode 80 25 usable 1 cursor 0 0"}));
}

// rxvt's description has no cursor-position request: the start is unknown.
TEST(TerminalScreen, UnknownStartClearsTheWindowAndBeginsAtTheTop) {
  PaneOptions options;
  options.term = "rxvt";
  options.prelude = numbered_lines(25);
  DriverRun run("report\n"
                "text_mode 80\n"
                "report\n"
                "store 0 0 7 top\n",
                options);
  // The first report has usable 0; text_mode then clears rows 0 to 23 and starts at 0 0. Row 24
  // lies below that window and keeps its text.
  const ScreenSeen ended = run.finish();
  std::vector<std::string> expected_rows(25);
  expected_rows[0] = "top";
  expected_rows[24] = "line 24";
  EXPECT_EQ(ended.rows, expected_rows);
  EXPECT_EQ(ended.cursor, (PaneCursor{0, 0, true, false}));
  EXPECT_EQ(ended.report, (std::vector<std::string>{"console 1", "mode 80 25 usable 0 cursor 0 0",
                                                    "mode 80 25 usable 1 cursor 0 0"}));
}

// The text mode has 25 rows; a taller terminal keeps the rows below it.
TEST(TerminalScreen, TextModeOnATallTerminalIsTheWholeTerminal) {
  PaneOptions options;
  options.term = "rxvt";
  options.rows = 50;
  options.prelude = numbered_lines(50);
  DriverRun run("text_mode 80\n"
                "report\n"
                "cursor 24 0\n"
                "tty X\\n\n",
                options);
  const ScreenSeen ended = run.finish();
  std::vector<std::string> expected_rows(50);
  expected_rows[24] = "X";
  // Row 49 lies below the window, so it is copied from the result and not checked here.
  expected_rows[49] = ended.rows[49];
  EXPECT_EQ(ended.rows, expected_rows) << "every row of the window is cleared";
  // X takes column 0 of row 24, and the line feed keeps column 1 while moving to row 25. On 50
  // rows that is an ordinary row, so nothing scrolls.
  EXPECT_EQ(ended.cursor, (PaneCursor{1, 25, true, false}));
  EXPECT_EQ(ended.report,
            (std::vector<std::string>{"console 1", "mode 80 50 usable 1 cursor 0 0"}));
}

// Only CR, LF and BEL are actions of the teletype; a backspace is a glyph.
TEST(TerminalScreen, TeletypeShowsEveryOtherByteAsAGlyph) {
  PaneOptions options;
  // An escape takes exactly two hex digits, so \x08b is byte 8 followed by the letter b, although
  // b is a hex digit as well.
  DriverRun run("cursor 2 0\n"
                "tty a\\x08b\\x09c\\x00d\\x1be\\x7f\\a\n",
                options);
  const ScreenSeen ended = run.finish();
  EXPECT_EQ(ended.rows[2], "a◘b○c d←e⌂");
  // Ten bytes take a cell each, byte 0 as a blank; the BEL takes none, which leaves the cursor in
  // column 10.
  EXPECT_EQ(ended.cursor, (PaneCursor{10, 2, true, false}));
}

} // namespace
} // namespace varlosk::testing
