#include "print/page_layout.h"

#include "split/page_rule.h"

#include <algorithm>

namespace varlosk::print {

namespace {

// The filter counts its columns and lines in floating point and drops the fraction: the
// layout leaves half a column and half a line to spare, so that neither falls short.
constexpr long spare_half = 1;
constexpr int least_cpi_hundredths = 1000;
constexpr int usual_lpi_hundredths = 600;
constexpr long small_lpi = 10;

long rounded_up(long numerator, long denominator) {
  return (numerator + denominator - 1) / denominator;
}

long text_height(const Paper& paper) {
  return paper.media.height - 2L * paper.top_and_bottom_margin;
}

} // namespace

PageLayout layout_for(std::size_t columns, std::size_t lines, const Paper& paper) {
  const MediaSize& media = paper.media;
  const long wanted_columns = static_cast<long>(std::max(columns, page_rule::cut_width));
  PageLayout layout;
  // (columns + 1/2) at cpi to the inch take (2 * columns + 1) * 36 / cpi points.
  const long width_at_one_cpi = (2 * wanted_columns + spare_half) * 36;
  const long text_width = media.width - 2L * paper.side_margin;
  layout.cpi_hundredths = static_cast<int>(
      std::max<long>(least_cpi_hundredths, rounded_up(width_at_one_cpi * 100, text_width)));
  const long used_width = width_at_one_cpi * 100 * 100 / layout.cpi_hundredths;
  layout.left = static_cast<int>((media.width * 100 - used_width) / 2);
  layout.right = layout.left;

  layout.top = paper.top_and_bottom_margin * 100;
  layout.bottom = layout.top;
  const long height_at_one_lpi = (2 * static_cast<long>(lines) + spare_half) * 36;
  layout.lpi_hundredths = static_cast<int>(std::max<long>(
      usual_lpi_hundredths, rounded_up(height_at_one_lpi * 100, text_height(paper))));
  return layout;
}

std::size_t lines_at_ten_to_the_inch(const Paper& paper) {
  // The most lines whose (2 * lines + 1) * 36 / 10 points fit the text's height.
  return static_cast<std::size_t>((text_height(paper) * small_lpi / 36 - spare_half) / 2);
}

std::string decimal(int hundredths) {
  std::string text = std::to_string(hundredths / 100);
  const int fraction = hundredths % 100;
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) {
      text += static_cast<char>('0' + fraction % 10);
    }
  }
  return text;
}

std::vector<std::string> lp_option_values(const PageLayout& layout) {
  return {
      "document-format=text/plain;charset=utf-8", "cpi=" + decimal(layout.cpi_hundredths),
      "lpi=" + decimal(layout.lpi_hundredths),    "page-left=" + decimal(layout.left),
      "page-right=" + decimal(layout.right),      "page-top=" + decimal(layout.top),
      "page-bottom=" + decimal(layout.bottom),    "wrap=false",
  };
}

} // namespace varlosk::print
