#pragma once

// Whether varlosk's run left page files worth printing, and what it said when it did not.

#include <cstddef>
#include <string>
#include <string_view>

namespace varlosk::print {

// Whether the run ended as a complete split does: with 0, or with 62 ("Input past end of
// file") after an odd number of whole pages, the last of them ended by its form-feed line.
bool split_is_complete(int varlosk_status, std::size_t pages, bool last_page_ended);

// The fatal report in varlosk's transcript: its last line that holds anything.
std::string report_line(std::string_view transcript);

} // namespace varlosk::print
