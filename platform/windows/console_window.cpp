/*
 * Draws a text screen in the visible window of standard output's buffer and reads keys from
 * CONIN$. Rows and columns count from the window's top left corner and are shifted by its present
 * place on each call, since the window can scroll over the buffer. The constructor decides once
 * whether output is a console; without one the drawing methods do nothing. It notes the console's
 * state before changing the mode, and the destructor puts that back. The keyboard is opened
 * separately, so it can work while output is redirected.
 */
#include "platform/windows/console_window.h"

#include "platform/windows/console_keys.h"
#include "platform/windows/console_restore.h"
#include "platform/windows/glyphs.h"

#include <windows.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace varlosk::windows {

// The header keeps the console's handles and sizes in the types Windows gives them.
static_assert(std::is_same_v<HANDLE, void*>);
static_assert(std::is_same_v<WORD, std::uint16_t> && sizeof(DWORD) == sizeof(std::uint32_t));

namespace {

// Processed output makes the bell, carriage return and line feed act, which teletype relies on;
// wrapping carries text past the right edge on to the next line.
constexpr DWORD run_output_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

// The edges are inclusive buffer coordinates. If the call fails they stay zero, a window of one
// cell.
SMALL_RECT window_of(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  return info.srWindow;
}

COORD cell_of(HANDLE output, CellPosition position) {
  const SMALL_RECT w = window_of(output);
  return {static_cast<SHORT>(w.Left + position.column), static_cast<SHORT>(w.Top + position.row)};
}

// The buffer holds characters and colours apart, so both are filled; neither call moves the
// cursor.
void blank_row(HANDLE output, SHORT row, SHORT left, DWORD width, WORD colours) {
  DWORD done = 0;
  FillConsoleOutputCharacterW(output, L' ', width, {left, row}, &done);
  FillConsoleOutputAttribute(output, colours, width, {left, row}, &done);
}

void write_text(HANDLE output, const wchar_t* text, DWORD length) {
  DWORD written = 0;
  WriteConsoleW(output, text, length, &written, nullptr);
}

} // namespace

ConsoleWindow::ConsoleWindow()
    : output_(GetStdHandle(STD_OUTPUT_HANDLE)), keyboard_(INVALID_HANDLE_VALUE) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, which is how redirected output is told from a
  // console.
  console_ = output_ != INVALID_HANDLE_VALUE && GetConsoleMode(output_, &mode) != 0 &&
             GetConsoleScreenBufferInfo(output_, &info) != 0;
  if (!console_) {
    return;
  }
  start_attributes_ = info.wAttributes;
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(output_, &cursor) != 0) {
    cursor_size_ = cursor.dwSize;
  }
  // Must come before the mode is changed, or the run's own mode would be recorded as the one to
  // put back.
  note_output_state();
  SetConsoleMode(output_, run_output_mode);
}

ConsoleWindow::~ConsoleWindow() {
  restore();
  if (keyboard_ != INVALID_HANDLE_VALUE) {
    CloseHandle(keyboard_);
  }
}

// The console's colours at the start stand for the PC's attribute 7.
std::uint16_t ConsoleWindow::colours(std::uint8_t attribute) const {
  // Other attributes pass unchanged, as Windows lays out the colour bits like the PC: 0x1F is
  // bright white on blue in both.
  return attribute == default_attribute ? start_attributes_ : attribute;
}

bool ConsoleWindow::is_console() const {
  return console_;
}

void ConsoleWindow::restore() {
  // This also puts back the input mode when one was noted, not just what this class changed.
  put_back_console();
}

ScreenMode ConsoleWindow::mode() {
  ScreenMode mode;
  if (!console_) {
    return mode;
  }
  const SMALL_RECT w = window_of(output_);
  // A window from column 0 to 79 gives 80. The clamp comes before the narrowing, so a very wide
  // window cannot wrap round to a small number.
  mode.columns = static_cast<std::uint8_t>(std::clamp(w.Right - w.Left + 1, 1, most_columns));
  mode.rows = static_cast<std::uint8_t>(std::clamp(w.Bottom - w.Top + 1, 2, most_rows));
  mode.text_mode_columns = mode.columns;
  mode.text_mode_rows = mode.rows;
  return mode;
}

CellPosition ConsoleWindow::cursor_position() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console_ || GetConsoleScreenBufferInfo(output_, &info) == 0) {
    return {};
  }
  const SMALL_RECT& w = info.srWindow;
  const int row = std::clamp<int>(info.dwCursorPosition.Y - w.Top, 0, w.Bottom - w.Top);
  const int column = std::clamp<int>(info.dwCursorPosition.X - w.Left, 0, w.Right - w.Left);
  return {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
}

CursorShape ConsoleWindow::cursor_shape() {
  // The console gives the cursor's height as a share of the cell: the PC's scan lines 0
  // to 7, counted from the bottom.
  const auto lines =
      static_cast<std::uint8_t>(std::clamp<DWORD>((cursor_size_ * 8 + 99) / 100, 1, 8));
  // A height of 25 percent gives (200 + 99) / 100 = 2 lines, so the shape is 6 to 7; 100 percent
  // gives 8 lines, 0 to 7.
  return {static_cast<std::uint8_t>(8 - lines), 7};
}

void ConsoleWindow::set_text_mode(std::uint8_t /*columns*/) {
  // The console keeps its size: setting the mode clears the window.
  const ScreenMode current = mode();
  clear_rows(0, static_cast<std::uint8_t>(current.rows - 1), default_attribute);
  set_cursor_position({0, 0});
}

// Writes straight into the buffer: the cursor stays where it is, and control bytes show as glyphs
// instead of acting. Cells beyond the end of a buffer row continue on the next one.
void ConsoleWindow::store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                                std::uint8_t attribute) {
  if (!console_ || bytes.empty()) {
    return;
  }
  const std::array<wchar_t, 256>& glyphs = code_page_437_glyphs();
  std::vector<wchar_t> text(bytes.size());
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [&](std::uint8_t byte) { return glyphs[byte]; });
  const std::vector<WORD> cell_colours(bytes.size(), colours(attribute));
  const COORD where = cell_of(output_, first);
  DWORD done = 0;
  WriteConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(text.size()), where, &done);
  WriteConsoleOutputAttribute(output_, cell_colours.data(), static_cast<DWORD>(cell_colours.size()),
                              where, &done);
}

void ConsoleWindow::scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  if (!console_) {
    return;
  }
  const SMALL_RECT w = window_of(output_);
  // A region of one row has nothing to move up, so the row is just blanked.
  if (top >= bottom) {
    blank_row(output_, static_cast<SHORT>(w.Top + top), w.Left,
              static_cast<DWORD>(w.Right - w.Left + 1), colours(attribute));
    return;
  }
  // For rows 5 to 9, rows 6 to 9 are moved to begin at row 5, and row 9, left bare, takes the
  // fill.
  const SMALL_RECT moved = {w.Left, static_cast<SHORT>(w.Top + top + 1), w.Right,
                            static_cast<SHORT>(w.Top + bottom)};
  const COORD destination = {w.Left, static_cast<SHORT>(w.Top + top)};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = colours(attribute);
  ScrollConsoleScreenBufferW(output_, &moved, nullptr, destination, &fill);
}

void ConsoleWindow::clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  if (!console_) {
    return;
  }
  const SMALL_RECT w = window_of(output_);
  // The counter is an int because a byte could never pass a bottom of 255, and the loop would not
  // end.
  for (int row = top; row <= bottom; ++row) {
    blank_row(output_, static_cast<SHORT>(w.Top + row), w.Left,
              static_cast<DWORD>(w.Right - w.Left + 1), colours(attribute));
  }
}

void ConsoleWindow::set_cursor_position(CellPosition position) {
  if (console_) {
    SetConsoleCursorPosition(output_, cell_of(output_, position));
  }
}

void ConsoleWindow::hide_cursor() {
  if (console_) {
    // Windows sets size and visibility in one call, so the size is given again even to hide the
    // cursor.
    const CONSOLE_CURSOR_INFO hidden{cursor_size_, FALSE};
    SetConsoleCursorInfo(output_, &hidden);
  }
}

void ConsoleWindow::show_cursor(CursorShape /*shape*/) {
  // The shape is the console's own, kept from the start.
  if (console_) {
    const CONSOLE_CURSOR_INFO shown{cursor_size_, TRUE};
    SetConsoleCursorInfo(output_, &shown);
  }
}

void ConsoleWindow::teletype(std::uint8_t byte) {
  if (!console_) {
    return;
  }
  constexpr std::uint8_t bell = 7;
  constexpr std::uint8_t line_feed = 10;
  constexpr std::uint8_t carriage_return = 13;
  switch (byte) {
  case bell:
    write_text(output_, L"\a", 1);
    return;
  case carriage_return:
    write_text(output_, L"\r", 1);
    return;
  case line_feed: {
    // The console's line feed also returns to the line's start; the teletype's keeps
    // the column.
    CONSOLE_SCREEN_BUFFER_INFO before{};
    GetConsoleScreenBufferInfo(output_, &before);
    write_text(output_, L"\n", 1);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    GetConsoleScreenBufferInfo(output_, &after);
    // From column 12 the line feed lands in column 0 and is moved back to 12. The row is the one
    // read afterwards, because at the buffer's last line the text scrolls and the row number does
    // not grow.
    if (after.dwCursorPosition.X != before.dwCursorPosition.X) {
      SetConsoleCursorPosition(output_, {before.dwCursorPosition.X, after.dwCursorPosition.Y});
    }
    return;
  }
  default:
    // Other control bytes are drawn, not obeyed: 8 shows its glyph and does not step back.
    write_text(output_, &code_page_437_glyphs()[byte], 1);
    return;
  }
}

void ConsoleWindow::when_ended_from_outside(std::function<void()> tell) {
  tell_end_ = std::move(tell);
}

bool ConsoleWindow::has_keyboard() {
  if (!keyboard_tried_) {
    keyboard_tried_ = true;
    // CONIN$ reaches the console's input even when standard input is redirected. It is tried once,
    // and a failure is remembered too.
    keyboard_ = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (keyboard_ != INVALID_HANDLE_VALUE && GetConsoleMode(keyboard_, &mode) == 0) {
      CloseHandle(keyboard_);
      keyboard_ = INVALID_HANDLE_VALUE;
    }
  }
  return keyboard_ != INVALID_HANDLE_VALUE;
}

std::uint8_t ConsoleWindow::read_key() {
  std::uint8_t key = 0;
  // Without a keyboard this answers 0 at once. A failed read calls tell_end_ just as an end from
  // outside does, since next_key answers false for both.
  if (has_keyboard() && !next_key(keyboard_, key) && tell_end_) {
    tell_end_();
  }
  return key;
}

} // namespace varlosk::windows
