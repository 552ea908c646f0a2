#pragma once

// A list of pages as lp spells it ("5-12", "3,7-9", "4-"), and the sheets it asks for: a
// page is printed with the other side of its sheet, pages 2k-1 and 2k.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::print {

struct PageRange {
  std::size_t first = 1;
  // No end: up to the document's last page.
  std::size_t last = std::numeric_limits<std::size_t>::max();

  friend bool operator==(const PageRange&, const PageRange&) = default;
};

using PageList = std::vector<PageRange>;

// The list, or none when it is not one: numbers from 1, each range's first at most its
// last, separated by commas.
std::optional<PageList> parse_page_list(std::string_view text);

// The sheets that a list asks of a document of `pages` pages, in order: sheet k holds pages
// 2k-1 and 2k. All of them when the list is empty.
std::vector<std::size_t> sheets_asked(const PageList& list, std::size_t pages);

// The pages of those sheets, in lp's spelling: "5-12", "1-4,9-10", "7".
std::string pages_of_sheets(const std::vector<std::size_t>& sheets, std::size_t pages);

} // namespace varlosk::print
