#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varlosk {

inline constexpr std::uint8_t unlimited_width = 255;

// What the print logic needs of the place where items go: the console or an output file.
class PrintTarget {
public:
  // Characters already on the current line.
  virtual std::uint8_t column() = 0;
  // Characters per line; 255 means no limit.
  virtual std::uint8_t width() = 0;
  virtual void put_string(std::string_view item) = 0;
  virtual void line_end() = 0;

protected:
  ~PrintTarget() = default;
};

// Whether an item of `length` characters fits on a line of `width` at `column`.
[[nodiscard]] constexpr bool item_fits(std::uint8_t width, std::uint8_t column,
                                       std::size_t length) {
  if (width == unlimited_width) {
    return true;
  }
  return column <= width && length <= static_cast<std::size_t>(width - column);
}

// The fitting rule: ends the line first when the item does not fit, except at column 0,
// where an overlong item starts the line and runs over it.
inline void fit_item(PrintTarget& target, std::size_t length) {
  const std::uint8_t width = target.width();
  if (width == unlimited_width) {
    return;
  }
  const std::uint8_t column = target.column();
  if (!item_fits(width, column, length) && column > 0) {
    target.line_end();
  }
}

// The print logic, the same for the console and an output file: one item on `target`,
// fitted to its line.
inline void print_item(PrintTarget& target, std::string_view item) {
  fit_item(target, item.size());
  target.put_string(item);
}

// One item on `target`, then the end of its line.
inline void print_line(PrintTarget& target, std::string_view item) {
  print_item(target, item);
  target.line_end();
}

} // namespace varlosk
