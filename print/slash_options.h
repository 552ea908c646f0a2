#pragma once

// varlosk-print's command line as Windows programs spell theirs: /D:printer, /P:page-list,
// /C:character-set and /R, in either case, and one document.

#include "print/print_options.h"

#include <string>
#include <vector>

namespace varlosk::print {

ParsedCommandLine parse_slash_command_line(const std::vector<std::string>& arguments);

} // namespace varlosk::print
