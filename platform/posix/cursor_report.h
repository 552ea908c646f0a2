#pragma once

// Asking a terminal where its cursor is: the request goes out on the terminal's output and
// the answer, ESC [ row ; column R, comes back on its input among whatever keys the user
// typed meanwhile.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varlosk::posix {

struct CursorReport {
  int row = 0;            // 0-based
  int column = 0;         // 0-based
  std::size_t offset = 0; // where the answer starts in the input searched
  std::size_t length = 0;

  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

// The first answer in `input`.
std::optional<CursorReport> find_cursor_report(std::string_view input);

struct CursorQuery {
  std::optional<CursorReport> report;
  // Everything read from the terminal that is not the answer: keys typed ahead.
  std::string typed_keys;
};

// Writes `request` to `output_fd` and reads the answer from `input_fd` in raw mode, for at
// most `deadline`. The input's modes are put back afterwards.
CursorQuery query_cursor_position(int output_fd, int input_fd, std::string_view request,
                                  std::chrono::milliseconds deadline);

} // namespace varlosk::posix
