/*
 * Keeps the screen as one row-major array of cells that the output methods change in place.
 * Teletype output is built on store_cells and scroll_up, so it shares their bounds rules.
 * all_on_show_ tracks unsent output: storing, scrolling, clearing and cursor calls clear it, while
 * present() and teletype() set it.
 */
#include "platform/sim/sim_pc.h"

#include <algorithm>
#include <stdexcept>

namespace varlosk::sim {

namespace {

constexpr std::uint8_t text_mode_rows = 25;

} // namespace

SimScreen::SimScreen(std::uint8_t columns, std::uint8_t rows)
    : cells_(static_cast<std::size_t>(columns) * rows) {
  mode_.columns = columns;
  mode_.rows = rows;
}

// Attributes stay as they are, and the change does not count as output waiting for present().
void SimScreen::fill(std::uint8_t byte) {
  for (Cell& cell : cells_) {
    cell.byte = byte;
  }
}

void SimScreen::push_keys(const std::string& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

Cell SimScreen::cell(std::uint8_t row, std::uint8_t column) const {
  if (row >= mode_.rows || column >= mode_.columns) {
    throw std::out_of_range("no cell at row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  }
  // Row 1, column 2 of an 80-column screen is cell 82.
  return cells_[static_cast<std::size_t>(row) * mode_.columns + column];
}

std::string SimScreen::row_text(std::uint8_t row) const {
  std::string text;
  for (std::uint8_t column = 0; column < mode_.columns; ++column) {
    text.push_back(static_cast<char>(cell(row, column).byte));
  }
  return text;
}

// The PC's adapter sets its own text mode of 25 rows, 40 columns after a 40-column screen,
// otherwise 80.
ScreenMode SimScreen::mode() {
  ScreenMode mode = mode_;
  mode.text_mode_columns = mode_.columns == 40 ? 40 : 80;
  mode.text_mode_rows = 25;
  return mode;
}

// Cursor visibility and shape survive the mode set; the cells and the cursor position do not.
void SimScreen::set_text_mode(std::uint8_t columns) {
  mode_.columns = columns;
  mode_.rows = text_mode_rows;
  mode_.usable_text_mode = true;
  cells_.assign(static_cast<std::size_t>(columns) * text_mode_rows, Cell{});
  cursor_ = {};
  ++mode_sets_;
  all_on_show_ = false;
}

void SimScreen::store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                            std::uint8_t attribute) {
  if (first.row >= mode_.rows) {
    throw std::out_of_range("no row " + std::to_string(first.row) + " on the screen");
  }
  all_on_show_ = false;
  const std::size_t row_start = static_cast<std::size_t>(first.row) * mode_.columns;
  // Bytes past the right edge are dropped, not wrapped: five bytes from column 78 of 80 store two.
  // The cursor does not move.
  for (std::size_t column = first.column, index = 0; column < mode_.columns && index < bytes.size();
       ++column, ++index) {
    cells_[row_start + column] = Cell{bytes[index], attribute};
  }
}

void SimScreen::scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  const std::uint8_t last = std::min<std::uint8_t>(bottom, mode_.rows - 1);
  if (top > last) {
    return;
  }
  all_on_show_ = false;
  const auto row_begin = [this](std::size_t row) {
    return cells_.begin() + static_cast<std::ptrdiff_t>(row * mode_.columns);
  };
  // A forward copy works on these overlapping rows because the target lies before the source. For
  // rows 0 to 24, rows 1 to 24 move up one and row 24 is cleared; with a single row the copy is
  // empty.
  std::copy(row_begin(top + 1U), row_begin(last + 1U), row_begin(top));
  clear_rows(last, last, attribute);
}

void SimScreen::clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  const std::uint8_t last = std::min<std::uint8_t>(bottom, mode_.rows - 1);
  all_on_show_ = false;
  for (std::size_t row = top; row <= last; ++row) {
    for (std::size_t column = 0; column < mode_.columns; ++column) {
      cells_[row * mode_.columns + column] = Cell{' ', attribute};
    }
  }
}

void SimScreen::set_cursor_position(CellPosition position) {
  cursor_ = position;
  all_on_show_ = false;
}

void SimScreen::hide_cursor() {
  cursor_visible_ = false;
  all_on_show_ = false;
}

void SimScreen::show_cursor(CursorShape shape) {
  cursor_visible_ = true;
  shape_ = shape;
  all_on_show_ = false;
}

void SimScreen::present() {
  // Two presents with nothing stored or moved between them count at most once.
  if (!all_on_show_) {
    ++presents_;
  }
  all_on_show_ = true;
}

void SimScreen::teletype(std::uint8_t byte) {
  write_teletype(byte);
  // Comes last, because store_cells and scroll_up clear the flag on the way.
  all_on_show_ = true;
}

void SimScreen::write_teletype(std::uint8_t byte) {
  const std::uint8_t bottom = mode_.rows - 1;
  const auto next_row = [this, bottom] {
    cursor_.column = 0;
    // set_cursor_position does not check its row, so a cursor below the screen is first brought
    // back to the bottom row.
    if (cursor_.row >= bottom) {
      cursor_.row = bottom;
      scroll_up(0, bottom, default_attribute);
    } else {
      ++cursor_.row;
    }
  };
  switch (byte) {
  case 7:
    ++bells_;
    return;
  // Moves back without erasing the cell, and stops at column 0.
  case 8:
    if (cursor_.column > 0) {
      --cursor_.column;
    }
    return;
  case 10: {
    // A line feed keeps the column; only the row moves.
    const std::uint8_t column = cursor_.column;
    next_row();
    cursor_.column = column;
    return;
  }
  case 13:
    cursor_.column = 0;
    return;
  default:
    break;
  }
  // Covers a cursor that a caller placed past the right edge; the wrap at the end leaves none
  // there.
  if (cursor_.column >= mode_.columns) {
    next_row();
  }
  // store_cells throws for a row below the screen, so the row is clamped first.
  cursor_.row = std::min(cursor_.row, bottom);
  const std::uint8_t glyph[] = {byte};
  store_cells(cursor_, glyph, default_attribute);
  ++cursor_.column;
  // The BIOS moves to the next row as soon as the last column is written.
  if (cursor_.column >= mode_.columns) {
    // On an 80 by 25 screen, a byte at row 24, column 79 scrolls at once and leaves the cursor at
    // row 24, column 0.
    next_row();
  }
}

std::uint8_t SimScreen::read_key() {
  if (keys_.empty()) {
    throw std::logic_error("the keyboard was read past the keys the test pushed");
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

} // namespace varlosk::sim
