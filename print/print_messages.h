#pragma once

// The texts varlosk-print shows: its usage, its version, and what to do between the two
// passes.

#include "print/print_options.h"

#include <cstddef>
#include <string>

namespace varlosk::print {

std::string usage_text();
std::string version_text();

// Said as the odd pages go to the printer.
std::string odd_pass_text(std::size_t odd_sheets);

// How to put the printed stack back for the even pages, and the question before them.
std::string turn_over_text(std::size_t odd_sheets, std::size_t even_sheets, EvenPageOrder order);

} // namespace varlosk::print
