#pragma once

// The console: items and line ends on the PC text screen, or as a byte stream on
// standard output when that is redirected.

#include "platform/dos.h"
#include "platform/screen.h"
#include "runtime/print_target.h"

#include <cstdint>
#include <string_view>

namespace varlosk {

// A standard handle is redirected when it is a file, or a character device that is neither
// the console's input nor its output.
[[nodiscard]] bool is_redirected_device(DosAnswer information);

class Console : public PrintTarget {
public:
  Console(Dos& dos, Screen& screen) : dos_(dos), screen_(screen) {}

  // Reads the screen and standard output's device information.
  void start();
  // The print logic on the console. What each of these and finish() draws is on show
  // before it returns.
  void print_item(std::string_view item);
  void print_line(std::string_view item);
  // After output through DOS, which the BIOS teletype writes at the hardware cursor: the
  // console goes on where the teletype left that cursor, its wraps and scrolls included.
  void follow_teletype();
  // Shows the cursor again at the console's position, if the screen was ever written.
  void finish();

  std::uint8_t column() override;
  std::uint8_t width() override { return width_; }
  void put_string(std::string_view item) override;
  void line_end() override;

  [[nodiscard]] bool redirected() const { return redirected_; }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] bool scroll_at_start() const { return scroll_at_start_; }
  [[nodiscard]] bool reset_mode_at_start() const { return reset_mode_at_start_; }
  [[nodiscard]] std::uint8_t cursor_row() const { return cursor_row_; }
  [[nodiscard]] std::uint8_t cursor_col() const { return cursor_col_; }
  [[nodiscard]] std::uint8_t stream_col() const { return stream_col_; }

private:
  [[nodiscard]] bool line_full() const { return cursor_col_ == width_ + 1; }
  void show_drawing();
  void begin_screen_output();
  void end_screen_output();
  void put_on_screen(std::string_view item);
  void put_redirected(std::string_view item);
  void write_stream_byte(std::uint8_t byte);
  void put_screen_byte(std::uint8_t byte);
  void put_glyph(std::uint8_t byte);
  void new_line();
  void scroll_window();
  void move_right();
  void move_left();

  Dos& dos_;
  Screen& screen_;

  bool redirected_ = false;
  std::uint8_t width_ = 80;
  std::uint8_t screen_rows_ = 25;
  std::uint8_t window_top_ = 1;
  std::uint8_t window_bottom_ = 24;
  std::uint8_t cursor_row_ = 1;
  std::uint8_t cursor_col_ = 1;
  std::uint8_t stream_col_ = 1;
  std::uint8_t attribute_ = default_attribute;
  std::uint8_t page_ = 0;
  bool started_ = false;
  bool hide_pending_ = false;
  bool scroll_at_start_ = false;
  bool reset_mode_at_start_ = false;
  CursorShape saved_cursor_shape_{};
};

} // namespace varlosk
