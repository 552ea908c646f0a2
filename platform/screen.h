#pragma once

// The PC text screen and keyboard as the console and the key prompt use them. Rows and
// columns here are 0-based, as the BIOS counts them.

#include <cstdint>
#include <span>

namespace varlosk {

// Light grey on black: the attribute of cleared cells and of text written without one.
inline constexpr std::uint8_t default_attribute = 7;
// The largest screen a mode reports, whatever the size of the window that shows it.
inline constexpr int most_columns = 254;
inline constexpr int most_rows = 255;

struct ScreenMode {
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint8_t page = 0;
  // A text mode the console can adopt unchanged; otherwise its first output sets one.
  bool usable_text_mode = true;
  bool monochrome = false;
  // The size of the text mode that set_text_mode gives this screen.
  std::uint8_t text_mode_columns = 80;
  std::uint8_t text_mode_rows = 25;
};

struct CellPosition {
  std::uint8_t row = 0;
  std::uint8_t column = 0;

  friend bool operator==(CellPosition, CellPosition) = default;
};

struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;

  friend bool operator==(CursorShape, CursorShape) = default;
};

class Screen {
public:
  virtual ~Screen() = default;

  // Video mode, size and active page (INT 10h 0Fh and 11h/30h).
  virtual ScreenMode mode() = 0;
  // The hardware cursor (INT 10h 03h).
  virtual CellPosition cursor_position() = 0;
  virtual CursorShape cursor_shape() = 0;

  // Sets the text mode of `columns` columns, which clears the screen.
  virtual void set_text_mode(std::uint8_t columns) = 0;
  // Stores `bytes` with `attribute` into consecutive cells of one row.
  virtual void store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                           std::uint8_t attribute) = 0;
  // Scrolls rows `top` to `bottom` up by one across the full width (INT 10h 06h).
  virtual void scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) = 0;
  // Blanks rows `top` to `bottom` (INT 10h 06h with a count of 0).
  virtual void clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) = 0;

  virtual void set_cursor_position(CellPosition position) = 0;
  virtual void hide_cursor() = 0;
  virtual void show_cursor(CursorShape shape) = 0;
  // Everything stored and moved so far is on show. The PC shows each cell as it is stored;
  // a screen that gathers its output sends it here, so the console calls this once at the
  // end of each of its operations.
  virtual void present() = 0;

  // The BIOS teletype behind DOS console output: CR, LF, BEL, and glyphs that wrap at
  // the last column and scroll the whole screen from the bottom row.
  virtual void teletype(std::uint8_t byte) = 0;

  // The BIOS keyboard (INT 16h), for the keyboard device: whether there is one, and the
  // next key's byte, waiting for it.
  virtual bool has_keyboard() = 0;
  virtual std::uint8_t read_key() = 0;
};

} // namespace varlosk
