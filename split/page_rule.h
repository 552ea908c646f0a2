#pragma once

// What a page of the document is, for the split and for printing the pages: a page ends
// with the first line that holds a form feed anywhere in it, and each of its lines goes to
// its page file cut to its first 80 characters.

#include <cstddef>
#include <string_view>

namespace varlosk::page_rule {

inline constexpr char page_end = '\f';
inline constexpr std::size_t cut_width = 80;

// Whether `line`, as the document holds it (not cut), is its page's last line.
[[nodiscard]] constexpr bool ends_page(std::string_view line) {
  return line.find(page_end) != std::string_view::npos;
}

} // namespace varlosk::page_rule
