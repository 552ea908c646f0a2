#pragma once

// Whether a POSIX command line asks for help or the version in place of a run: the rule
// of platform/help_request.h, for varlosk and varlosk-print alike, with the arguments
// joined as the program takes them and a directory no file.

#include "platform/help_request.h"

#include <string>
#include <vector>

namespace varlosk::posix {

// The program's arguments joined by single blanks: the command line as the program takes it.
[[nodiscard]] std::string joined_arguments(const std::vector<std::string>& arguments);

[[nodiscard]] CommandLineRequest
host_command_line_request(const std::vector<std::string>& arguments);

} // namespace varlosk::posix
