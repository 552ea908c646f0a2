#pragma once

// Whether varlosk's run left page files worth printing.

#include <string>
#include <string_view>

namespace varlosk::print {

struct SplitPages {
  std::string odd;
  std::string even;
};

// Whether the run ended as a complete split does: with 0, or with 62 after an odd number
// of whole pages, which leaves one page more in the odd file, each file ending with a
// form-feed line.
bool split_is_complete(int varlosk_status, const SplitPages& pages);

// The fatal report in varlosk's transcript: its last line that holds anything.
std::string report_line(std::string_view transcript);

} // namespace varlosk::print
