#pragma once

// Other programs run by varlosk-print (varlosk, lp, lpoptions): an argument vector handed
// to exec, never a command line for a shell.

#include <string>
#include <vector>

namespace varlosk::print {

struct ChildSetUp {
  // The program (looked up in PATH when it names no directory) and its arguments.
  std::vector<std::string> arguments;
  // Empty: varlosk-print's own.
  std::string directory;
  // Standard input and output: these descriptors, or /dev/null and varlosk-print's own
  // standard output when -1.
  int standard_input = -1;
  int standard_output = -1;
};

struct ChildEnd {
  // The exit status, or 128 + the signal that ended it; -1 when it could not start.
  int status = -1;
  // Why it could not start.
  std::string start_failure;
};

ChildEnd run_child(const ChildSetUp& set_up);

} // namespace varlosk::print
