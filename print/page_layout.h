#pragma once

// How the print system's text filter lays out a page file so that each of its pages fills
// exactly one sheet: 80 columns unwrapped, and as many lines as the longest sheet needs.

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

// The layout for sheets of `lines` lines on `media`.
PageLayout layout_for(std::size_t lines, const MediaSize& media);

// The layout as lp's -o values: cpi, lpi, the four page margins, no wrapping, plain text.
std::vector<std::string> lp_option_values(const PageLayout& layout);

} // namespace varlosk::print
