#pragma once

// Runs a tool the tests drive (tmux, lp, lpstat, cupsd's helpers) and collects what it says.

#include <string>
#include <vector>

namespace varlosk::testing {

struct CommandResult {
  int status = -1;    // the exit status, or 128 + the signal that ended it
  std::string output; // standard output and error together
};

// Runs `arguments` in `directory` (empty: the test's own) with `environment`'s NAME=value
// settings in place of the test's own of those names, less the variables named in
// `left_out`, standard input from /dev/null.
CommandResult run_command(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {},
                          const std::string& directory = {},
                          const std::vector<std::string>& left_out = {});

} // namespace varlosk::testing
