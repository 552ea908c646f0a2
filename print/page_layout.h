#pragma once

// How the print system's text filter lays out the sheets: every line unwrapped, 80 columns
// or the widest line's, and the longest sheet's lines, all at least a quarter inch from the
// paper's sides and half an inch from its top and bottom.

#include "print/media_size.h"

#include <cstddef>
#include <string>
#include <vector>

namespace varlosk::print {

struct PageLayout {
  // Characters and lines to the inch, in hundredths.
  int cpi_hundredths = 0;
  int lpi_hundredths = 0;
  // Margins in hundredths of a point.
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// A sheet and the margins in points that text keeps from its edges: a quarter inch at the
// sides and half an inch at the top and bottom, or more where the printer cannot print.
struct Paper {
  MediaSize media;
  int side_margin = 18;
  int top_and_bottom_margin = 36;
};

// The layout for sheets of up to `lines` lines of up to `columns` columns on `paper`.
PageLayout layout_for(std::size_t columns, std::size_t lines, const Paper& paper);

// The most lines a sheet of `paper` takes at 10 lines to the inch; a longer page prints
// smaller than that.
std::size_t lines_at_ten_to_the_inch(const Paper& paper);

// Lines to the inch in hundredths, as a person reads them: "6", "6.05", "15.1".
std::string decimal(int hundredths);

// The layout as lp's -o values: cpi, lpi, the four page margins, no wrapping, plain text in
// UTF-8.
std::vector<std::string> lp_option_values(const PageLayout& layout);

} // namespace varlosk::print
