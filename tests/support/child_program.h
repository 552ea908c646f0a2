#pragma once

// The built program as a child process whose surroundings a fault test chooses: standard
// input and output from a file or a descriptor, a limit on the size of the files it
// writes. VARLOSK_RUNNER, when set, is a command put in front of the program (valgrind).

#include "support/child_process.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varlosk::faults {

struct ChildSetUp {
  std::vector<std::string> arguments;
  std::filesystem::path directory;
  std::string standard_input = "/dev/null";
  // Standard output: this descriptor when it is not -1, else this file (created).
  int standard_output = -1;
  std::string standard_output_path = "/dev/null";
  // RLIMIT_FSIZE, with SIGXFSZ ignored so that a write past it fails with EFBIG.
  std::optional<rlim_t> file_size_limit = std::nullopt;
  // Descriptors closed before the program starts.
  std::vector<int> closed_descriptors = {};
  // Whether SIGXFSZ is ignored under the limit; if not, the program meets it as it comes.
  bool file_size_signal_ignored = true;
};

pid_t start_program(const ChildSetUp& set_up);
using testing::wait_for;
using testing::wait_status;
// Starts and waits.
int run_to_end(const ChildSetUp& set_up);

} // namespace varlosk::faults
