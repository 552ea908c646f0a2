#pragma once

// The texts varlosk-print shows: its usage, its version, and what each pass holds and what
// to do between the two.

#include "print/print_options.h"

#include <cstddef>
#include <string>
#include <vector>

namespace varlosk::print {

std::string usage_text();
// The usage on Windows, whose switches begin with "/".
std::string slash_usage_text();
std::string version_text();

// The pages each pass prints, in the order of the document.
struct PassPages {
  std::vector<std::size_t> odd;
  std::vector<std::size_t> even;
  // The pages asked for, as lp spells a list ("5-12"); empty when they are all the pages.
  std::string asked;
};

// Said as the odd pages go to the printer.
std::string odd_pass_text(const PassPages& pages);

// How to put the printed stack back for the even pages, and the question before them.
std::string turn_over_text(const PassPages& pages, EvenPageOrder order);

// Said as the even pages go to the printer.
std::string even_pass_text(const PassPages& pages);

} // namespace varlosk::print
