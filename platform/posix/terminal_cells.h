#pragma once

// Cells, blank rows and scrolls written to a terminal through its terminfo capabilities.
// What is known of the terminal's own state (where its cursor is, its scroll region,
// rendition and cursor visibility) is kept in step, so that nothing is sent for nothing
// and neither the terminal's wrap nor its line feed ever decides a position. The bytes
// are gathered and reach the terminal at flush().

#include "platform/posix/glyphs.h"
#include "platform/posix/terminal_output.h"
#include "platform/posix/terminal_size.h"
#include "platform/posix/terminfo_caps.h"

#include <cstdint>
#include <optional>
#include <string>

namespace varlosk::posix {

// A cell of the terminal, 0-based.
struct TerminalPlace {
  int row = 0;
  int column = 0;

  friend bool operator==(TerminalPlace, TerminalPlace) = default;
};

class TerminalCells {
public:
  TerminalCells(int fd, TerminfoCapabilities capabilities, TerminalSize size,
                const std::string& codeset);

  [[nodiscard]] TerminalSize size() const { return size_; }
  // Anything has been sent since the last forget_changes().
  [[nodiscard]] bool written() const { return written_; }
  [[nodiscard]] bool cursor_hidden() const { return cursor_hidden_; }

  // The terminal has said where its cursor is.
  void cursor_is_at(TerminalPlace place) { terminal_cursor_ = place; }

  // A cell that the terminal cannot write without scrolling (the last cell of its scroll
  // region on a terminal that wraps at once and whose margins stay on).
  [[nodiscard]] bool cannot_write(TerminalPlace place) const;
  // Writes the glyph of `byte`, unless the cell is one that cannot be written.
  void put_cell(TerminalPlace place, std::uint8_t byte, std::uint8_t attribute);
  // Blanks `row` across the terminal, at least its first `width` cells.
  void blank_row(int row, int width, std::uint8_t attribute);
  // Rows `top` to `bottom` move up one, the top one is lost, the bottom one is blank; the
  // rows outside stay.
  void scroll_up(int top, int bottom, std::uint8_t attribute);

  void move_cursor(TerminalPlace place) { move_to(place); }
  void hide_cursor();
  void show_cursor();
  void ring_bell();
  // The whole terminal as the scroll region again.
  void whole_terminal_scrolls();
  void use_default_rendition();

  // Where the cursor goes should the program end by a signal before it next flushes.
  void rest_cursor_at(TerminalPlace place) { resting_place_ = place; }
  void flush();
  // Every change has been put back: a signal has nothing left to put back.
  void forget_changes();

private:
  struct Region {
    int top = 0;
    int bottom = 0;

    friend bool operator==(Region, Region) = default;
  };

  [[nodiscard]] Region whole_terminal() const { return {0, size_.rows - 1}; }
  [[nodiscard]] bool wraps_at_once(TerminalPlace place) const;
  [[nodiscard]] bool margins_switchable() const;

  void emit(std::string_view bytes);
  void move_to(TerminalPlace place);
  void use_rendition(std::uint8_t attribute);
  void set_region(Region wanted);
  void update_reset_sequence();

  TerminfoCapabilities capabilities_;
  TerminalSize size_;
  GlyphTable glyphs_;
  TerminalOutput output_;

  bool written_ = false;
  Region region_;
  std::optional<TerminalPlace> terminal_cursor_;
  std::optional<std::uint8_t> rendition_;
  bool cursor_hidden_ = false;
  TerminalPlace resting_place_;
  // Since the last forget_changes(): what an end by a signal must put back.
  bool region_ever_set_ = false;
  bool ever_hidden_ = false;
  std::string reset_sequence_;
};

} // namespace varlosk::posix
