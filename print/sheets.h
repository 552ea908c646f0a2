#pragma once

// The sheets that the document's pages print on, one a page, and the text that the print
// system's text filter is given for them.
//
// A page's last line is the one that holds its form feed. What stands before the first
// form feed of that line is the page's last printed line; what stands after it opens the
// next page's sheet, as a printer given the document itself would print it, with any
// further form feeds of the line left out. A form feed that the cut at column 80 took away
// still ends its page: where pages end comes from the document, not the page files.

#include "print/characters.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::print {

// The pages of the document in order, each as its page file holds it: its lines, cut to
// 80 bytes, each followed by CR LF. From the page files and the number of lines of each
// page; none when the page files do not hold exactly those pages.
std::optional<std::vector<std::string_view>>
document_pages(std::string_view odd_pages, std::string_view even_pages,
               const std::vector<std::size_t>& page_lines);

// A line as it is printed: UTF-8 text without a control character, tabs expanded.
struct PrintedLine {
  std::string text;
  std::size_t columns = 0;

  friend bool operator==(const PrintedLine&, const PrintedLine&) = default;
};

// The characters of a line as they print: a tab moves to the next 8-column stop, a control
// character prints as the PC's shape for its byte, and one above 127 as U+FFFD.
PrintedLine printed_line(std::u32string_view characters);

struct Sheet {
  std::vector<PrintedLine> lines;
};

// The sheet of page `index` (from 0) of `pages`.
Sheet page_sheet(const std::vector<std::string_view>& pages, std::size_t index,
                 const CharacterSet& character_set);

// What the text filter is given to print `sheets`, one sheet each: their lines, each sheet
// ended by a form feed.
std::string filter_text(const std::vector<Sheet>& sheets);

} // namespace varlosk::print
