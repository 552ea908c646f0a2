/*
 * Turns a typed page list into the sheets to print, and those sheets back into a page list. The
 * ranges from parse_page_list are cut by sheets_asked to the document's length and marked sheet by
 * sheet, so that overlapping ranges ask for a sheet once. Its ascending result is what
 * pages_of_sheets joins into runs. Pages and sheets both count from 1.
 */
#include "print/page_list.h"

#include <algorithm>
#include <charconv>

namespace varlosk::print {

namespace {

// The whole text must be digits: from_chars skips no spaces and takes no plus sign, and a number
// too large for size_t is an error.
std::optional<std::size_t> page_number(std::string_view text) {
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number == 0) {
    return std::nullopt;
  }
  return number;
}

std::optional<PageRange> parse_range(std::string_view text) {
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) {
    const auto page = page_number(text);
    if (!page) {
      return std::nullopt;
    }
    return PageRange{*page, *page};
  }
  PageRange range;
  const auto first = page_number(text.substr(0, dash));
  if (!first) {
    return std::nullopt;
  }
  range.first = *first;
  // "4-" keeps the default last, which is no end; "-4" has already failed on the empty text before
  // its dash.
  if (dash + 1 < text.size()) {
    const auto last = page_number(text.substr(dash + 1));
    if (!last || *last < range.first) {
      return std::nullopt;
    }
    range.last = *last;
  }
  return range;
}

std::size_t sheet_of(std::size_t page) {
  return (page + 1) / 2;
}

} // namespace

std::optional<PageList> parse_page_list(std::string_view text) {
  PageList list;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    // With no comma left, the length is still more than the rest, so substr stops at the end. An
    // empty item, as in "3,,7", refuses the whole list.
    const auto range = parse_range(text.substr(start, comma - start));
    if (!range) {
      return std::nullopt;
    }
    list.push_back(*range);
    if (comma == std::string_view::npos) {
      return list;
    }
    start = comma + 1;
  }
}

std::vector<std::size_t> sheets_asked(const PageList& list, std::size_t pages) {
  const std::size_t last_sheet = sheet_of(pages);
  std::vector<bool> asked(last_sheet + 1, list.empty());
  for (const PageRange& range : list) {
    if (range.first > pages) {
      continue;
    }
    // The end is cut to the page count before it is halved, since sheet_of on an open range's last
    // would wrap to 0. "3-" of 7 pages marks sheets 2 to 4.
    for (std::size_t sheet = sheet_of(range.first);
         sheet <= std::min(sheet_of(std::min(range.last, pages)), last_sheet); ++sheet) {
      asked[sheet] = true;
    }
  }
  std::vector<std::size_t> sheets;
  for (std::size_t sheet = 1; sheet <= last_sheet; ++sheet) {
    if (asked[sheet]) {
      sheets.push_back(sheet);
    }
  }
  return sheets;
}

std::string pages_of_sheets(const std::vector<std::size_t>& sheets, std::size_t pages) {
  std::string text;
  for (std::size_t start = 0; start < sheets.size();) {
    std::size_t end = start;
    while (end + 1 < sheets.size() && sheets[end + 1] == sheets[end] + 1) {
      ++end;
    }
    const std::size_t first = 2 * sheets[start] - 1;
    // An odd page count leaves the last sheet one page: sheet 4 of 7 pages gives "7", not "7-8".
    const std::size_t last = std::min(2 * sheets[end], pages);
    text += (text.empty() ? "" : ",") + std::to_string(first);
    if (last != first) {
      text += "-" + std::to_string(last);
    }
    start = end + 1;
  }
  return text;
}

} // namespace varlosk::print
