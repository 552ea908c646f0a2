#pragma once

// The screen on the Windows console: the visible window of standard output's screen
// buffer, its cells written with code page 437's glyphs, its cursor, and the console's
// input as the BIOS keyboard.

#include "platform/console_screen.h"
#include "platform/screen.h"

#include <cstdint>
#include <functional>

namespace varlosk::windows {

class ConsoleWindow : public Screen, public ConsoleScreen {
public:
  ConsoleWindow();
  ~ConsoleWindow() override;
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  // Standard output is a console. Otherwise standard output is redirected, the screen is
  // never written, and its width is 80.
  [[nodiscard]] bool is_console() const override;

  // Puts the console's modes and cursor back; safe to call more than once.
  void restore();
  // A key's wait that the run's end from outside wakes calls `tell`; when that returns,
  // the key is 0.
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
  // The console shows each call's work as it returns: nothing waits.
  void present() override {}
  void teletype(std::uint8_t byte) override;
  bool has_keyboard() override;
  std::uint8_t read_key() override;

private:
  // The console's colours for the PC's `attribute`.
  [[nodiscard]] std::uint16_t colours(std::uint8_t attribute) const;

  // Windows's HANDLE, WORD and DWORD are held as the standard types they are, so that this
  // header needs no <windows.h>.
  void* output_;
  bool console_ = false;
  std::uint16_t start_attributes_ = 0;
  // The cursor's height, in percent of the cell.
  std::uint32_t cursor_size_ = 25;
  // CONIN$, opened at the first use; INVALID_HANDLE_VALUE without a console to read.
  void* keyboard_;
  bool keyboard_tried_ = false;
  std::function<void()> tell_end_;
};

} // namespace varlosk::windows
