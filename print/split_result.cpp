/*
 * Judges varlosk's run by its exit status and the document's pages, and picks the line of its
 * transcript to show on failure.
 */
#include "print/split_result.h"

namespace varlosk::print {

namespace {

constexpr int input_past_end = 62;

} // namespace

bool split_is_complete(int varlosk_status, std::size_t pages, bool last_page_ended) {
  // Status 62 passes with 3 ended pages but not with 4.
  return varlosk_status == 0 ||
         (varlosk_status == input_past_end && pages % 2 == 1 && last_page_ended);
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
    // Blank lines do not replace the last one found; a transcript of nothing else gives an empty
    // string.
    if (!line.empty()) {
      last = line;
    }
    start = end + 1;
  }
  return last;
}

} // namespace varlosk::print
