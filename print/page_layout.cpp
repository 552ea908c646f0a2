#include "print/page_layout.h"

#include <array>

namespace varlosk::print {

namespace {

constexpr int columns = 80;
// The filter counts its columns and lines in floating point and drops the fraction: the
// layout leaves half a column and half a line to spare, so that neither falls short.
constexpr int spare_half = 1;
constexpr int top_and_bottom_margin = 36;
constexpr int least_side_margin = 14;
constexpr std::array pitches{10, 12, 15, 17, 20};
constexpr int usual_lpi = 6;

int hundredths_rounded_up(long numerator, long denominator) {
  return static_cast<int>((numerator * 100 + denominator - 1) / denominator);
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

} // namespace

PageLayout layout_for(std::size_t lines, const MediaSize& media) {
  PageLayout layout;
  // The widest pitch of the usual ones whose 80 columns fit between the side margins; the
  // narrowest one on paper narrower than that.
  int pitch = pitches.back();
  for (int candidate : pitches) {
    // 80.5 columns at `candidate` to the inch take 80.5 * 72 / candidate points.
    if ((2 * columns + spare_half) * 36 <= candidate * (media.width - 2 * least_side_margin)) {
      pitch = candidate;
      break;
    }
  }
  layout.cpi_hundredths = pitch * 100;
  const long text_width_hundredths = (2L * columns + spare_half) * 3600 / pitch;
  layout.left = static_cast<int>((media.width * 100L - text_width_hundredths) / 2);
  layout.right = layout.left;

  layout.top = top_and_bottom_margin * 100;
  layout.bottom = layout.top;
  const long text_height = media.height - 2 * top_and_bottom_margin;
  // (lines + 1/2) lines at lpi to the inch take (2 * lines + 1) * 36 / lpi points.
  const long needed = (2L * static_cast<long>(lines) + spare_half) * 36;
  if (needed <= usual_lpi * text_height) {
    layout.lpi_hundredths = usual_lpi * 100;
  } else {
    layout.lpi_hundredths = hundredths_rounded_up(needed, text_height);
  }
  return layout;
}

std::vector<std::string> lp_option_values(const PageLayout& layout) {
  return {
      "document-format=text/plain",
      "cpi=" + decimal(layout.cpi_hundredths),
      "lpi=" + decimal(layout.lpi_hundredths),
      "page-left=" + decimal(layout.left),
      "page-right=" + decimal(layout.right),
      "page-top=" + decimal(layout.top),
      "page-bottom=" + decimal(layout.bottom),
      "wrap=false",
  };
}

} // namespace varlosk::print
