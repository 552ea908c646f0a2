#pragma once

// The Screen on a POSIX terminal: standard output's terminal through terminfo, cells
// tracked in software and written at absolute positions, and the controlling terminal
// as the BIOS keyboard.

#include "platform/console_screen.h"
#include "platform/posix/terminal_cells.h"
#include "platform/posix/terminal_keyboard.h"
#include "platform/screen.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace varlosk::posix {

class TerminalScreen : public Screen, public ConsoleScreen {
public:
  TerminalScreen();
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Standard output is a terminal whose type can position the cursor. Otherwise standard
  // output is redirected, the screen is never written, and its width is 80.
  [[nodiscard]] bool is_console() const override;

  // Puts the terminal's scroll region, cursor visibility and rendition back; safe to call
  // more than once.
  void restore();
  // How a keyboard read that an end from outside wakes tells the run of it.
  void when_ended_from_outside(std::function<void()> tell);

  ScreenMode mode() override;
  CellPosition cursor_position() override;
  CursorShape cursor_shape() override;
  void set_text_mode(std::uint8_t columns) override;
  void store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                   std::uint8_t attribute) override;
  void scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) override;
  void clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) override;
  void set_cursor_position(CellPosition position) override;
  void hide_cursor() override;
  void show_cursor(CursorShape shape) override;
  void present() override;
  void teletype(std::uint8_t byte) override;
  bool has_keyboard() override;
  std::uint8_t read_key() override;

private:
  // The cursor as the terminal can show it.
  [[nodiscard]] TerminalPlace shown_cursor() const;
  // The terminal's cursor, while on show, stands where the PC's does.
  void follow_cursor();
  void teletype_next_row();
  void teletype_glyph(std::uint8_t byte);
  // The start position: where the terminal says its cursor is, if it answers in time.
  void ask_cursor_position(const std::string& request);

  // Only when standard output is the console.
  std::optional<TerminalCells> terminal_;
  TerminalKeyboard keyboard_;

  // The screen as the PC sees it: the top left of the terminal.
  std::uint8_t columns_ = 80;
  std::uint8_t rows_ = 25;
  bool usable_text_mode_ = true;
  CellPosition cursor_{};
  bool cursor_hidden_ = false;
};

} // namespace varlosk::posix
