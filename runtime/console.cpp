/*
 * Draws items and line ends on the text screen, or writes them to standard output byte by byte
 * when start finds it redirected. start comes first: it measures the screen and notes needed
 * changes in flags, which the first screen output carries out, so a run that draws nothing leaves
 * the screen alone. Rows and columns count from 1 here but from 0 in the Screen calls. finish
 * shows the hardware cursor again where the printing stopped.
 */
#include "runtime/console.h"

#include "runtime/byte_scan.h"
#include "runtime/control_bytes.h"

#include <array>

namespace varlosk {
namespace {

using control_byte::bell;
using control_byte::carriage_return;
using control_byte::line_feed;
using control_byte::tab;
// The console's own actions: the form feed clears the window.
constexpr std::uint8_t home = 11;
constexpr std::uint8_t clear = control_byte::form_feed;
// On the screen these four move the cursor and draw nothing; in redirected output they are written
// like text and count one column each.
constexpr std::uint8_t cursor_right = 28;
constexpr std::uint8_t cursor_left = 29;
constexpr std::uint8_t cursor_up = 30;
constexpr std::uint8_t cursor_down = 31;

bool holds_control_byte(std::string_view item) {
  return control_byte_offset(reinterpret_cast<const std::uint8_t*>(item.data()), item.size()) !=
         item.size();
}

CursorShape shape_to_restore(CursorShape read, const ScreenMode& mode) {
  if (read.start <= read.end) {
    return read;
  }
  // A shape the BIOS reports backwards is no shape to restore: use the underline.
  const std::uint8_t underline = mode.monochrome && mode.rows == 25 ? 12 : 7;
  // Equal start and end give a cursor one scan line high.
  return {underline, underline};
}

} // namespace

bool is_redirected_device(DosAnswer information) {
  const std::uint16_t word = information.value;
  const bool char_device = (word & device_info::char_device) != 0;
  const bool console = (word & (device_info::console_input | device_info::console_output)) != 0;
  // For a file DOS keeps the drive number in the low bits, so the console bits count only when the
  // character device bit is set.
  return !char_device || !console;
}

void Console::start() {
  const ScreenMode mode = screen_.mode();
  const CellPosition cursor = screen_.cursor_position();
  saved_cursor_shape_ = shape_to_restore(screen_.cursor_shape(), mode);
  page_ = mode.page;
  if (mode.usable_text_mode) {
    width_ = mode.columns;
    screen_rows_ = mode.rows;
    cursor_row_ = static_cast<std::uint8_t>(cursor.row + 1);
    cursor_col_ = static_cast<std::uint8_t>(cursor.column + 1);
    // The last row lies outside the window, so a cursor found there moves up one and the window
    // scrolls before the first output. With 25 rows, row 25 becomes 24.
    if (cursor_row_ == screen_rows_) {
      cursor_row_ = static_cast<std::uint8_t>(screen_rows_ - 1);
      scroll_at_start_ = true;
    }
  } else {
    reset_mode_at_start_ = true;
    width_ = mode.text_mode_columns;
    screen_rows_ = mode.text_mode_rows;
    cursor_row_ = 1;
    cursor_col_ = 1;
  }
  window_top_ = 1;
  // With 25 rows the window is rows 1 to 24; scrolling and clearing leave row 25 alone.
  window_bottom_ = static_cast<std::uint8_t>(screen_rows_ - 1);
  attribute_ = default_attribute;
  stream_col_ = 1;
  started_ = false;
  redirected_ = is_redirected_device(dos_.device_information(standard_output));
}

void Console::print_item(std::string_view item) {
  // The qualifier is needed: the member of the same name would hide the free function, which gets
  // this console as its PrintTarget.
  varlosk::print_item(*this, item);
  show_drawing();
}

void Console::print_line(std::string_view item) {
  varlosk::print_line(*this, item);
  show_drawing();
}

// Once per operation, so that a terminal gets each one's drawing in one piece and each
// dot shows as it is printed, however slowly the document comes.
void Console::show_drawing() {
  // Redirected output never sets started_, so it presents nothing.
  if (started_) {
    screen_.present();
  }
}

std::uint8_t Console::column() {
  // Counted from 0. On the screen it equals the width when the line is full: cursor_col_ 81 gives
  // 80.
  return static_cast<std::uint8_t>((redirected_ ? stream_col_ : cursor_col_) - 1);
}

void Console::put_string(std::string_view item) {
  if (redirected_) {
    put_redirected(item);
  } else {
    put_on_screen(item);
  }
}

void Console::line_end() {
  if (redirected_) {
    write_stream_byte(carriage_return);
    write_stream_byte(line_feed);
    stream_col_ = 1;
    return;
  }
  begin_screen_output();
  new_line();
  end_screen_output();
}

void Console::put_redirected(std::string_view item) {
  for (const char c : item) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
    case 0:
      break;
    // Either byte becomes a full CR LF pair, so an item holding both in a row ends two lines.
    case line_feed:
    case carriage_return:
      write_stream_byte(carriage_return);
      write_stream_byte(line_feed);
      stream_col_ = 1;
      break;
    case home:
    case clear:
      write_stream_byte(byte);
      stream_col_ = 1;
      break;
    case tab:
      write_stream_byte(byte);
      stream_col_ = static_cast<std::uint8_t>(((stream_col_ + 8) & ~7) + 1);
      break;
    default:
      write_stream_byte(byte);
      ++stream_col_;
      break;
    }
  }
}

// Redirected output is not buffered and its answers are not examined: a byte that the
// disk or device refuses is lost, and the column moves on as if it had been written.
void Console::write_stream_byte(std::uint8_t byte) {
  const std::array<std::uint8_t, 1> one{byte};
  (void)dos_.write(standard_output, one);
}

void Console::put_on_screen(std::string_view item) {
  // Returns before begin_screen_output, so an empty item does not trigger the waiting mode reset
  // or scroll.
  if (item.empty()) {
    return;
  }
  const auto column = static_cast<std::size_t>(cursor_col_ - 1);
  // Plain text that fits on the line is stored in one call. At width 80 and cursor_col_ 71, 10
  // bytes still fit and leave cursor_col_ at 81, a full line; 11 bytes go one at a time, so that
  // put_glyph can wrap them.
  if (!holds_control_byte(item) && column + item.size() <= width_) {
    begin_screen_output();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(item.data());
    screen_.store_cells(
        {static_cast<std::uint8_t>(cursor_row_ - 1), static_cast<std::uint8_t>(cursor_col_ - 1)},
        {bytes, item.size()}, attribute_);
    cursor_col_ = static_cast<std::uint8_t>(cursor_col_ + item.size());
  } else {
    for (const char c : item) {
      put_screen_byte(static_cast<std::uint8_t>(c));
    }
  }
  end_screen_output();
}

void Console::put_screen_byte(std::uint8_t byte) {
  // Handled ahead of begin_screen_output: a bell moves no cursor and does not start the screen.
  if (byte == bell) {
    dos_.direct_console_output(bell);
    return;
  }
  begin_screen_output();
  switch (byte) {
  case tab:
    // At least one space is drawn, so a tab at a stop goes on to the next: from column 1 to 9,
    // from 9 to 17.
    do {
      put_glyph(' ');
    } while ((cursor_col_ - 1) % 8 != 0);
    break;
  case line_feed:
  case carriage_return:
    new_line();
    break;
  case home:
    cursor_row_ = window_top_;
    cursor_col_ = 1;
    break;
  case clear:
    screen_.clear_rows(static_cast<std::uint8_t>(window_top_ - 1),
                       static_cast<std::uint8_t>(window_bottom_ - 1), attribute_);
    cursor_row_ = window_top_;
    cursor_col_ = 1;
    break;
  case cursor_right:
    move_right();
    break;
  case cursor_left:
    move_left();
    break;
  case cursor_up:
    if (cursor_row_ != window_top_) {
      --cursor_row_;
    }
    break;
  case cursor_down:
    if (cursor_row_ != window_bottom_) {
      ++cursor_row_;
    }
    break;
  default:
    put_glyph(byte);
    break;
  }
}

void Console::put_glyph(std::uint8_t byte) {
  // The wrap waits for the next glyph. A line of exactly 80 bytes followed by a line end therefore
  // moves down one row, not two.
  if (line_full()) {
    new_line();
  }
  const std::array<std::uint8_t, 1> cell{byte};
  screen_.store_cells(
      {static_cast<std::uint8_t>(cursor_row_ - 1), static_cast<std::uint8_t>(cursor_col_ - 1)},
      cell, attribute_);
  ++cursor_col_;
}

// Passes from the end of a row to the start of the next, but stays put on the window's bottom row
// instead of scrolling.
void Console::move_right() {
  if (cursor_col_ < width_) {
    ++cursor_col_;
  } else if (cursor_row_ != window_bottom_) {
    ++cursor_row_;
    cursor_col_ = 1;
  }
}

void Console::move_left() {
  if (cursor_col_ > 1) {
    --cursor_col_;
  } else if (cursor_row_ != window_top_) {
    --cursor_row_;
    cursor_col_ = width_;
  }
}

void Console::new_line() {
  cursor_col_ = 1;
  // follow_teletype can leave the cursor on the screen's last row, below the window. It is taken
  // back to the window's bottom, which then scrolls: 25 becomes 24 and stays 24.
  if (cursor_row_ == screen_rows_) {
    cursor_row_ = window_bottom_;
  }
  if (cursor_row_ != window_bottom_) {
    ++cursor_row_;
  } else {
    scroll_window();
  }
}

void Console::scroll_window() {
  screen_.scroll_up(static_cast<std::uint8_t>(window_top_ - 1),
                    static_cast<std::uint8_t>(window_bottom_ - 1), attribute_);
}

void Console::follow_teletype() {
  if (redirected_) {
    return;
  }
  const CellPosition cursor = screen_.cursor_position();
  cursor_row_ = static_cast<std::uint8_t>(cursor.row + 1);
  cursor_col_ = static_cast<std::uint8_t>(cursor.column + 1);
}

// Called ahead of each change to the screen, but only the first call acts. The waiting mode reset
// or scroll must precede the first cell stored, or it would disturb what was just printed.
void Console::begin_screen_output() {
  if (started_) {
    return;
  }
  started_ = true;
  hide_pending_ = true;
  if (reset_mode_at_start_) {
    screen_.set_text_mode(width_);
  }
  if (scroll_at_start_) {
    scroll_window();
  }
}

// The hardware cursor is hidden from the first output on; it still follows the console,
// so that what DOS writes later (the report, the key prompt) starts at the right cell.
void Console::end_screen_output() {
  // Still false after an item of bells alone, when there is no cursor to place or hide.
  if (!started_) {
    return;
  }
  screen_.set_cursor_position(
      {static_cast<std::uint8_t>(cursor_row_ - 1), static_cast<std::uint8_t>(cursor_col_ - 1)});
  if (hide_pending_) {
    hide_pending_ = false;
    screen_.hide_cursor();
  }
}

void Console::finish() {
  if (!started_) {
    return;
  }
  screen_.set_cursor_position(
      {static_cast<std::uint8_t>(cursor_row_ - 1), static_cast<std::uint8_t>(cursor_col_ - 1)});
  screen_.show_cursor(saved_cursor_shape_);
  show_drawing();
}

} // namespace varlosk
