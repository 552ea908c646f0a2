#pragma once

// Whether a Windows command line asks for help or the version in place of a run: the rule
// of platform/help_request.h, for varlosk.exe and varlosk-print.exe alike, with "/?" asking
// too, the arguments joined as the program takes them and a directory no file.

#include "platform/help_request.h"

#include <string>
#include <vector>

namespace varlosk::windows {

[[nodiscard]] CommandLineRequest
host_command_line_request(const std::vector<std::wstring>& arguments);

} // namespace varlosk::windows
