/*
 * Judges varlosk's run by its status and the two page files, and finds the line of its transcript
 * to show when the split failed.
 */
#include "print/split_result.h"

#include "print/page_file.h"

namespace varlosk::print {

namespace {

constexpr int input_past_end = 62;

} // namespace

bool split_is_complete(int varlosk_status, const SplitPages& pages) {
  if (varlosk_status == 0) {
    return true;
  }
  // Five pages leave 1, 3 and 5 in the odd file and 2 and 4 in the even one: three against two.
  return varlosk_status == input_past_end && ends_with_form_feed_line(pages.odd) &&
         ends_with_form_feed_line(pages.even) &&
         form_feed_pages(pages.odd) == form_feed_pages(pages.even) + 1;
}

std::string report_line(std::string_view transcript) {
  std::string last;
  std::size_t start = 0;
  while (start < transcript.size()) {
    auto end = transcript.find('\n', start);
    if (end == std::string_view::npos) {
      end = transcript.size();
    }
    std::string_view line = transcript.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    // A blank line leaves the earlier one standing; a transcript without text gives an empty
    // string.
    if (!line.empty()) {
      last = line;
    }
    start = end + 1;
  }
  return last;
}

} // namespace varlosk::print
