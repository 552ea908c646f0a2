#pragma once

// What a page file puts on paper through the print system's text filter, which starts a
// new sheet at each form feed and lets the rest of the form-feed line, its line end at
// least, open the next sheet.

#include <cstddef>
#include <string_view>

namespace varlosk::print {

struct SheetCount {
  std::size_t sheets = 0;
  // The most lines any one sheet needs.
  std::size_t longest_sheet = 0;

  friend bool operator==(const SheetCount&, const SheetCount&) = default;
};

// The page file as it goes to the printer: without the line end that follows its last form
// feed, which would otherwise open one more, empty, sheet.
std::string_view printed_part(std::string_view page_file);

// The sheets that `printed` fills, and the lines the longest of them needs.
SheetCount count_sheets(std::string_view printed);

// The form-feed pages of a page file: a page ends with the line that holds a form feed.
std::size_t form_feed_pages(std::string_view page_file);

// Whether the page file's last line holds a form feed (an empty file counts as ending so).
bool ends_with_form_feed_line(std::string_view page_file);

} // namespace varlosk::print
