/*
 * Checks how console text is placed, on a simulated screen and in a redirected byte stream. The
 * fitting rule comes first, with plain numbers and a target that only counts line ends. The rest
 * drives a Console built on a SimPc: the screen or the redirection is set up, start() is called,
 * items and lines are printed, and then cells, cursor, DOS calls or bytes are compared. On screen
 * the console works in a window that leaves out the bottom row, and it hides the cursor from its
 * first output until finish(). Redirected output keeps a column of its own and leaves the screen
 * untouched.
 */
#include "platform/sim/sim_pc.h"
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlosk {
namespace {

using sim::SimPc;

// The column is 0-based, so it equals the number of cells already used on the line.
struct FitCase {
  std::uint8_t width;
  std::uint8_t column;
  std::size_t length;
  bool fits;
  const char* why;
};

// The cases follow column + length <= width: 70 + 10 = 80 fits, 70 + 11 = 81 does not, and 81 + 0
// fails although nothing is to be printed. Only the exemption of width 255 lets 250 + 30000 pass.
TEST(FittingRule, DecidesByWidthColumnAndLength) {
  const FitCase cases[] = {
      {80, 70, 10, true, "an exact fit leaves the line full"},
      {80, 70, 11, false, "one over the room left"},
      {80, 80, 0, true, "an empty item fits a full line"},
      {80, 81, 0, false, "a column beyond the width: not even an empty item fits"},
      {80, 0, 80, true, "a whole line"},
      {80, 0, 81, false, "an overlong item"},
      {40, 39, 1, true, "the last column of a 40-column line"},
      {255, 250, 30000, true, "255 means no limit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(item_fits(c.width, c.column, c.length), c.fits) << c.why;
  }
}

// Drops the text and counts line ends, so that line_ends shows what fit_item decided. A line end
// also puts the column back to 0, as on a real line, so the target never reports a stale column
// afterwards.
class CountingTarget : public PrintTarget {
public:
  CountingTarget(std::uint8_t width, std::uint8_t column) : width_(width), column_(column) {}
  std::uint8_t column() override { return column_; }
  std::uint8_t width() override { return width_; }
  void put_string(std::string_view) override {}
  void line_end() override {
    ++line_ends;
    column_ = 0;
  }
  int line_ends = 0;

private:
  std::uint8_t width_;
  std::uint8_t column_;
};

// At column 0 a new line would give a 200-byte item no more room, so none is begun. At column 15,
// 15 + 66 = 81 is one over the width and ends the line once; at column 90 even 90 + 0 is over it.
TEST(FittingRule, EndsTheLineOnlyAfterColumnZero) {
  CountingTarget at_start(80, 0);
  fit_item(at_start, 200);
  EXPECT_EQ(at_start.line_ends, 0) << "an overlong item at column 0 starts the line";
  CountingTarget inside(80, 15);
  fit_item(inside, 66);
  EXPECT_EQ(inside.line_ends, 1);
  CountingTarget beyond(80, 90);
  fit_item(beyond, 0);
  EXPECT_EQ(beyond.line_ends, 1) << "an empty item after an overlong line";
}

// A console on a simulated screen of `columns` by `rows`, the cursor at `row`, `column`
// (0-based), every cell holding '~' so that untouched cells show.
struct ScreenConsole {
  // The fill and the cursor must be in place before start(), which takes its position from the
  // screen's cursor. A test that changes the screen's state later has to call start() again.
  explicit ScreenConsole(std::uint8_t columns = 80, std::uint8_t rows = 25, std::uint8_t row = 0,
                         std::uint8_t column = 0)
      : pc(columns, rows) {
    pc.screen.fill('~');
    pc.screen.set_cursor({row, column});
    console.start();
  }
  // Must stay declared before the console: members are initialised in order of declaration, and
  // the console is built from this object's parts.
  SimPc pc;
  Console console{pc.dos, pc.screen};

  [[nodiscard]] std::string row(std::uint8_t r) const { return pc.screen.row_text(r); }
  // The console counts from 1, the screen and this fixture's arguments from 0: a cursor set at {3,
  // 5} reads here as (4, 6).
  [[nodiscard]] std::pair<int, int> position() const {
    return {console.cursor_row(), console.cursor_col()};
  }
};

// Gives the expected text of a whole row. A '~' fill means the rest was never written, a blank
// fill that it was cleared; text longer than the width would be cut.
std::string padded(std::string text, std::size_t width, char fill = '~') {
  text.resize(width, fill);
  return text;
}

TEST(ConsoleScreen, PrintsItemsAsBlocksAndLineEnds) {
  ScreenConsole screen;
  screen.console.print_item("Now processing ");
  screen.console.print_line("REPORT.TXT");
  EXPECT_EQ(screen.row(0), padded("Now processing REPORT.TXT", 80));
  EXPECT_EQ(screen.position(), std::pair(2, 1));
  EXPECT_EQ(screen.pc.screen.cursor(), (CellPosition{1, 0})) << "the hardware cursor follows";
}

// An empty item that fits does not count as output, so the console is not started and the cursor
// is not hidden.
TEST(ConsoleScreen, EmptyItemChangesNothing) {
  ScreenConsole screen(80, 25, 3, 5);
  screen.console.print_item("");
  EXPECT_FALSE(screen.console.started());
  EXPECT_TRUE(screen.pc.screen.cursor_visible());
  EXPECT_EQ(screen.position(), std::pair(4, 6));
}

TEST(ConsoleScreen, EightyDotsFillARowAndTheEightyFirstStartsTheNext) {
  ScreenConsole screen;
  for (int i = 0; i < 80; ++i) {
    screen.console.print_item(".");
  }
  EXPECT_EQ(screen.row(0), std::string(80, '.'));
  // Column 81 stands for a full row whose cursor has not yet gone down. The next dot no longer
  // fits, as 80 + 1 is over 80, so it ends the line first and lands in row 2, leaving the cursor
  // at column 2.
  EXPECT_EQ(screen.position(), std::pair(1, 81)) << "full: the move is pending";
  screen.console.print_item(".");
  EXPECT_EQ(screen.row(1), padded(".", 80));
  EXPECT_EQ(screen.position(), std::pair(2, 2));
}

// The pending move of a full row and the line end that follows are one move. Were they two, a
// blank row would appear and the second line would land in row 2 instead of row 1.
TEST(ConsoleScreen, LineEndAfterAFullRowMovesExactlyOneRow) {
  ScreenConsole screen;
  screen.console.print_line(std::string(80, 'x'));
  EXPECT_EQ(screen.position(), std::pair(2, 1));
  screen.console.print_line(" ");
  EXPECT_EQ(screen.row(1), padded(" ", 80));
  EXPECT_EQ(screen.row(2), std::string(80, '~'));
}

// Here the fitting rule makes the move: the blank does not fit at column 40 and goes to the second
// row, and its own line end then leads to the third.
TEST(ConsoleScreen, FullLineThenBlankAfterTheDots) {
  ScreenConsole screen(40);
  for (int i = 0; i < 40; ++i) {
    screen.console.print_item(".");
  }
  screen.console.print_line(" ");
  EXPECT_EQ(screen.row(1), padded(" ", 40)) << "the blank starts a line of its own";
  EXPECT_EQ(screen.position(), std::pair(3, 1));
}

// 15 + 81 is over 80, so the line ends before the name although no row could hold it. The name
// then fills row 1, leaves one N in row 2, and the line end leads to row 3, which reads as 4.
TEST(ConsoleScreen, OverlongItemRunsOnFromTheNextRow) {
  ScreenConsole screen;
  screen.console.print_item("Now processing ");
  screen.console.print_line(std::string(81, 'N'));
  EXPECT_EQ(screen.row(0), padded("Now processing ", 80));
  EXPECT_EQ(screen.row(1), std::string(80, 'N'));
  EXPECT_EQ(screen.row(2), padded("N", 80));
  EXPECT_EQ(screen.position(), std::pair(4, 1));
}

// Tabs write blanks over the '~' cells. From cell 1 the tab runs to 8, from 9 to 16, and from 24,
// already a multiple of eight, a full eight cells to 32, which reads as column 33.
TEST(ConsoleScreen, TabsExpandToTheNextMultipleOfEight) {
  ScreenConsole screen;
  screen.console.print_item("A\tB\t");
  screen.console.print_item("12345678\t");
  EXPECT_EQ(screen.row(0), padded("A       B       12345678        ", 80));
  EXPECT_EQ(screen.position(), std::pair(1, 33));
}

struct ActionCase {
  const char* item;
  std::pair<int, int> start;  // 1-based row, column
  std::pair<int, int> finish; // 1-based row, column
  const char* why;
};

// On 25 rows the window is rows 1 to 24, so the limits tested are (1, 1) and (24, 80), not row 25.
TEST(ConsoleScreen, ActionBytesMoveTheCursor) {
  const ActionCase cases[] = {
      {"\r", {5, 10}, {6, 1}, "CR is a new line"},
      {"\n", {5, 10}, {6, 1}, "LF is a new line"},
      {"\v", {5, 10}, {1, 1}, "home"},
      {"\x1c", {5, 10}, {5, 11}, "right"},
      {"\x1c", {5, 80}, {6, 1}, "right from the last column"},
      {"\x1c", {24, 80}, {24, 80}, "right stays on the window's last cell"},
      {"\x1d", {5, 10}, {5, 9}, "left"},
      {"\x1d", {5, 1}, {4, 80}, "left from column 1"},
      {"\x1d", {1, 1}, {1, 1}, "left stays at the window's first cell"},
      {"\x1e", {5, 10}, {4, 10}, "up"},
      {"\x1e", {1, 10}, {1, 10}, "up stays on the top row"},
      {"\x1f", {5, 10}, {6, 10}, "down"},
      {"\x1f", {24, 10}, {24, 10}, "down never scrolls"},
      {"\a", {5, 10}, {5, 10}, "the bell does not move"},
  };
  for (const auto& c : cases) {
    // The table counts from 1 and the fixture from 0, hence the subtraction.
    ScreenConsole screen(80, 25, static_cast<std::uint8_t>(c.start.first - 1),
                         static_cast<std::uint8_t>(c.start.second - 1));
    screen.console.print_item(c.item);
    EXPECT_EQ(screen.position(), c.finish) << c.why;
    for (std::uint8_t r = 0; r < 25; ++r) {
      EXPECT_EQ(screen.row(r), std::string(80, '~')) << c.why << ": no cell written";
    }
  }
}

TEST(ConsoleScreen, BellRingsThroughDos) {
  ScreenConsole screen;
  screen.console.print_item("\a");
  EXPECT_EQ(screen.pc.screen.bells(), 1);
  ASSERT_EQ(screen.pc.dos.calls_of(sim::DosFunction::direct_console_output).size(), 1U);
}

// The X after the form feed shows that the rest of the same item is printed from the home cell,
// not from where the cursor stood.
TEST(ConsoleScreen, FormFeedClearsTheWindowAndHomes) {
  ScreenConsole screen(80, 25, 10, 10);
  screen.console.print_item("\fX");
  EXPECT_EQ(screen.row(0), padded("X", 80, ' '));
  for (std::uint8_t r = 1; r < 24; ++r) {
    EXPECT_EQ(screen.row(r), std::string(80, ' '));
  }
  EXPECT_EQ(screen.row(24), std::string(80, '~')) << "the bottom row is outside the window";
  EXPECT_EQ(screen.position(), std::pair(1, 2));
}

TEST(ConsoleScreen, GlyphsForControlBytesAndNul) {
  ScreenConsole screen;
  // Built from single characters because a string literal would end at the NUL and lose the Z.
  const std::string glyphs{'\x01', '\x08', '\x1b', '\x7f', '\xff', '\0', 'Z'};
  screen.console.print_item(glyphs);
  EXPECT_EQ(screen.row(0), padded(glyphs, 80)) << "NUL occupies a cell too";
}

// Row 23 is the window's last, so each line end scrolls. The fills tell the rows' history: "first"
// was written over '~' cells and keeps them, while "second" went into a row the scroll had
// blanked.
TEST(ConsoleScreen, ScrollingKeepsTheBottomRowUntouched) {
  ScreenConsole screen(80, 25, 23, 0);
  screen.console.print_line("first");
  EXPECT_EQ(screen.row(22), padded("first", 80)) << "the window scrolled up one row";
  EXPECT_EQ(screen.row(23), std::string(80, ' '));
  EXPECT_EQ(screen.row(24), std::string(80, '~'));
  EXPECT_EQ(screen.position(), std::pair(24, 1));
  screen.console.print_line("second");
  EXPECT_EQ(screen.row(21), padded("first", 80));
  EXPECT_EQ(screen.row(22), padded("second", 80, ' '));
  EXPECT_EQ(screen.row(23), std::string(80, ' '));
  EXPECT_EQ(screen.row(24), std::string(80, '~'));
}

// The cursor stands on row 24, outside the window, so the position is given as the window's last
// row with the column kept: cell 4 reads as 5. The scroll frees that row, and the X goes in at the
// same column.
TEST(ConsoleScreen, CursorOnTheBottomRowAtStartScrollsFirst) {
  ScreenConsole screen(80, 25, 24, 4);
  EXPECT_TRUE(screen.console.scroll_at_start());
  EXPECT_EQ(screen.position(), std::pair(24, 5));
  screen.console.print_item("X");
  EXPECT_EQ(screen.row(23), padded("    X", 80, ' ')) << "output continues below the command";
  EXPECT_EQ(screen.row(22), std::string(80, '~'));
  EXPECT_EQ(screen.row(24), std::string(80, '~')) << "the bottom row stays as it was";
}

TEST(ConsoleScreen, UnusableModeIsResetAtTheFirstOutput) {
  // Built by hand because ScreenConsole would call start() before the mode could be made unusable.
  SimPc pc;
  pc.screen.fill('~');
  pc.screen.set_usable_text_mode(false);
  pc.screen.set_cursor({12, 30});
  Console console(pc.dos, pc.screen);
  console.start();
  EXPECT_TRUE(console.reset_mode_at_start());
  EXPECT_EQ(pc.screen.mode_sets(), 0) << "nothing happens before the first output";
  // Setting the mode clears the screen and homes the cursor, so the X appears in row 0 and not in
  // row 12, where the cursor had been.
  console.print_line("X");
  EXPECT_EQ(pc.screen.mode_sets(), 1);
  EXPECT_EQ(pc.screen.row_text(0), padded("X", 80, ' '));
  EXPECT_EQ(pc.screen.row_text(12), std::string(80, ' '));
}

TEST(ConsoleScreen, CursorHiddenFromTheFirstOutputAndShownByFinish) {
  ScreenConsole screen;
  screen.pc.screen.set_shape({9, 3}); // reported backwards: the underline is restored
  // The fixture started the console before the shape was set, so it is started again.
  screen.console.start();
  EXPECT_TRUE(screen.pc.screen.cursor_visible());
  screen.console.print_item("ab");
  EXPECT_FALSE(screen.pc.screen.cursor_visible());
  screen.console.finish();
  EXPECT_TRUE(screen.pc.screen.cursor_visible());
  EXPECT_EQ(screen.pc.screen.cursor(), (CellPosition{0, 2}));
  EXPECT_EQ(screen.pc.screen.shape(), (CursorShape{7, 7}));
}

// The test hides the cursor itself; finish() must leave it so, because it only undoes what the
// console's own output did.
TEST(ConsoleScreen, FinishDoesNothingWhenNothingWasWritten) {
  ScreenConsole screen(80, 25, 3, 3);
  screen.pc.screen.hide_cursor();
  screen.console.finish();
  EXPECT_FALSE(screen.pc.screen.cursor_visible());
}

// Output through DOS moves the hardware cursor as the teletype does; the console's items
// and its finish go on from there.
TEST(ConsoleScreen, GoesOnWhereTheTeletypeLeftTheCursor) {
  // The dots are in row 5, so CR LF leads to row 6. Of the 45 characters 40 fill row 6 and 5 go to
  // row 7, and the last CR LF leads to row 8, which reads as (9, 1).
  ScreenConsole narrow(40, 25, 5, 0);
  narrow.console.print_item("..");
  for (const char byte : "\r\n" + std::string(45, 'r') + "\r\n") {
    narrow.pc.dos.direct_console_output(static_cast<std::uint8_t>(byte));
  }
  narrow.console.follow_teletype();
  EXPECT_EQ(narrow.position(), std::pair(9, 1)) << "the 45 characters wrapped onto a second row";
  narrow.console.print_item("x");
  EXPECT_EQ(narrow.row(8), padded("x", 40));

  // The teletype uses the whole screen, not the window: it writes "last" on row 24, and its line
  // feed there scrolls that text to row 23. The position may therefore be row 25 here, which
  // start() would not report.
  ScreenConsole bottom(80, 25, 23, 7);
  bottom.console.print_item("ab");
  for (const char byte : std::string("\r\nlast\r\n")) {
    bottom.pc.dos.direct_console_output(static_cast<std::uint8_t>(byte));
  }
  bottom.console.follow_teletype();
  EXPECT_EQ(bottom.row(23), padded("last", 80)) << "the line feed on the bottom row scrolled";
  EXPECT_EQ(bottom.position(), std::pair(25, 1)) << "the bottom row, where the teletype stands";
  bottom.console.finish();
  EXPECT_EQ(bottom.pc.screen.cursor(), (CellPosition{24, 0}));
  EXPECT_TRUE(bottom.pc.screen.cursor_visible());
}

// What each operation draws is on show before it returns, in one present, so that a
// terminal gets it in one write; an operation that draws nothing sends nothing.
TEST(ConsoleScreen, EachOperationPutsItsDrawingOnShowInOnePresent) {
  // Starting on the bottom row makes the first line include a scroll, which must not cost a
  // present of its own.
  ScreenConsole screen(80, 25, 24, 0);
  int presents = 0;
  // Counts the presents since the previous check and then moves the mark on, so each call must
  // directly follow the one operation it judges.
  const auto expect_presents = [&](int expected, const char* what) {
    EXPECT_TRUE(screen.pc.screen.all_on_show()) << what;
    EXPECT_EQ(screen.pc.screen.presents() - presents, expected) << what;
    presents = screen.pc.screen.presents();
  };
  screen.console.print_item("");
  expect_presents(0, "an empty item before any output");
  screen.console.print_line(" ");
  expect_presents(1, "the first line, after the scroll from the bottom row");
  screen.console.print_item("Now processing ");
  expect_presents(1, "an item");
  screen.console.print_line(std::string(90, 'n'));
  expect_presents(1, "a line that the fitting rule moves down and that wraps");
  screen.console.print_item("");
  expect_presents(0, "an empty item");
  screen.console.print_item("\a");
  expect_presents(1, "the bell, which DOS rings at once");
  // A hundred dots go past the end of the row: the 81st ends the line on the window's last row and
  // scrolls, still in one present.
  for (int dot = 1; dot <= 100; ++dot) {
    screen.console.print_item(".");
    expect_presents(1, "a dot");
  }
  screen.console.print_line("\f");
  expect_presents(1, "a clear in a line");
  screen.console.finish();
  expect_presents(1, "the finish");
}

// Redirects before start(), so that the console finds the output redirected when it starts. The
// '~' fill shows whether anything reached the screen.
struct RedirectedConsole {
  RedirectedConsole() {
    pc.screen.fill('~');
    pc.dos.redirect_output();
    console.start();
  }
  SimPc pc;
  Console console{pc.dos, pc.screen};
};

struct StreamCase {
  std::string item;
  std::string bytes;
  int column_after; // stream_col after the item
  const char* why;
};

// The stream column starts at 1, and a tab takes it to (column / 8 + 1) * 8 + 1 in whole numbers:
// 7 gives 9, but 8 gives 17. Bytes passed unchanged count one column each, even a backspace, so
// six of them lead to 7.
TEST(ConsoleRedirected, ByteStreamTable) {
  const StreamCase cases[] = {
      {std::string("A\0B", 3), "AB", 3, "NUL is dropped"},
      {"A\nB", "A\r\nB", 2, "LF becomes CR LF"},
      {"A\rB", "A\r\nB", 2, "CR becomes CR LF"},
      {"AB\v", "AB\v", 1, "home passes and resets the column"},
      {"AB\f", "AB\f", 1, "form feed passes and resets the column"},
      {"\t", "\t", 9, "tab from column 1"},
      {"ABCDEF\t", "ABCDEF\t", 9, "tab from column 7"},
      // The stream's column counts a tab from column 8 one stop further, as DOS's run-time
      // counted it.
      {"ABCDEFG\t", "ABCDEFG\t", 17, "tab from column 8"},
      {"ABCDEFGH\t", "ABCDEFGH\t", 17, "tab from column 9"},
      {"\x01\x08\x0e\x1b\x7f\xff", "\x01\x08\x0e\x1b\x7f\xff", 7, "others pass unchanged"},
      {"\a", "\a", 2, "even the bell"},
  };
  for (const auto& c : cases) {
    // A new console for each case, since the column carries over from item to item.
    RedirectedConsole redirected;
    redirected.console.print_item(c.item);
    EXPECT_EQ(redirected.pc.dos.redirected_output(), c.bytes) << c.why;
    EXPECT_EQ(redirected.console.stream_col(), c.column_after) << c.why;
    EXPECT_EQ(redirected.pc.screen.row_text(0), std::string(80, '~')) << "screen untouched";
  }
}

// The four writes are A, B, CR and LF, each of one byte to handle 1, the standard output.
TEST(ConsoleRedirected, OneDosWritePerByteAndLineEndsAsCrLf) {
  RedirectedConsole redirected;
  redirected.console.print_line("AB");
  EXPECT_EQ(redirected.pc.dos.redirected_output(), "AB\r\n");
  const auto writes = redirected.pc.dos.calls_of(sim::DosFunction::write);
  ASSERT_EQ(writes.size(), 4U);
  for (const auto& write : writes) {
    EXPECT_EQ(write.handle, 1);
    EXPECT_EQ(write.count, 1U);
  }
}

// 15 + 66 = 81 and 66 + 30 = 96 are both over 80, so each item gets a CR LF before it; the empty
// item at column 30 fits and sends nothing.
TEST(ConsoleRedirected, LongNameFollowsACrLfAndTheNextItemToo) {
  RedirectedConsole redirected;
  redirected.console.print_item("Now processing ");
  redirected.console.print_item(std::string(66, 'N'));
  redirected.console.print_item(std::string(30, 'M'));
  redirected.console.print_item("");
  EXPECT_EQ(redirected.pc.dos.redirected_output(),
            "Now processing \r\n" + std::string(66, 'N') + "\r\n" + std::string(30, 'M'));
  redirected.console.line_end();
  redirected.console.print_item(std::string(100, 'L'));
  redirected.console.print_item("");
  const std::string& output = redirected.pc.dos.redirected_output();
  // 104 bytes are the CR LF of line_end(), the 100 characters, sent unbroken from column 0, and
  // the CR LF that the empty item brings at column 100.
  EXPECT_EQ(output.substr(output.size() - 104), "\r\n" + std::string(100, 'L') + "\r\n")
      << "after a line longer than the width, even an empty item ends the line first";
  // Output to the stream does not count as a start: that state belongs to the screen, as does
  // hiding the cursor.
  EXPECT_FALSE(redirected.console.started());
  EXPECT_TRUE(redirected.pc.screen.cursor_visible());
}

// The fitting rule needs a width even when the bytes go elsewhere, and takes it from the screen:
// on 40 columns, redirected lines are fitted to 40.
TEST(ConsoleRedirected, WidthIsTheScreensColumnCount) {
  SimPc pc(40, 25);
  pc.dos.redirect_output();
  Console console(pc.dos, pc.screen);
  console.start();
  EXPECT_EQ(console.width(), 40);
}

} // namespace
} // namespace varlosk
