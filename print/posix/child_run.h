#pragma once

// Other programs run by varlosk-print (varlosk, lp, lpoptions): an argument vector handed
// to exec, never a command line for a shell.

#include <string>
#include <vector>

namespace varlosk::print {

// Whether a child is to stay in varlosk-print's process group, where the terminal's Ctrl-C
// reaches it too, or to have one of its own, so that nothing but its own end stops it
// half-way (lp, which must either send a job whole or not start it).
enum class ProcessGroup { shared, own };

struct ChildSetUp {
  // The program (looked up in PATH when it names no directory) and its arguments.
  std::vector<std::string> arguments;
  // Empty: varlosk-print's own.
  std::string directory;
  // Standard input and output: these descriptors, or /dev/null and varlosk-print's own
  // standard output when -1.
  int standard_input = -1;
  int standard_output = -1;
  ProcessGroup process_group = ProcessGroup::shared;
};

struct ChildEnd {
  // The exit status, or 128 + the signal that ended it; -1 when it could not start.
  int status = -1;
  // Why it could not start.
  std::string start_failure;
};

ChildEnd run_child(const ChildSetUp& set_up);

} // namespace varlosk::print
