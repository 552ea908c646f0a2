#pragma once

// Child processes for the tests: a command started with the surroundings a test chooses, or
// a piece of the test itself run in a process of its own, so that what it changes for the
// whole process (signals, standard handles, limits, mounts) ends with that process.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varlosk::testing {

// The one set-up of every start the tests make, given with designated initialisers:
// run_command's, start_command's and start_built_program's.
struct CommandSetUp {
  // The program and its arguments; for start_built_program, the arguments alone.
  std::vector<std::string> command = {};
  // The working directory; empty: the test's own.
  std::string directory = {};
  // Standard input: this descriptor when it is not -1, else this file.
  int standard_input = -1;
  std::string standard_input_path = "/dev/null";
  // Standard output: this descriptor when it is not -1, else this file (created, emptied);
  // empty: the test's own.
  int standard_output = -1;
  std::string standard_output_path = "/dev/null";
  // Standard error where standard output goes, or the test's own.
  bool error_with_output = false;
  // Descriptors closed before the command starts.
  std::vector<int> closed_descriptors = {};
  // RLIMIT_FSIZE; with SIGXFSZ ignored, unless the command is to meet it as it comes, so
  // that a write past it fails with EFBIG.
  std::optional<rlim_t> file_size_limit = std::nullopt;
  bool file_size_signal_ignored = true;
  // NAME=value settings in place of the test's own of those names, and variables of the
  // test's that the command goes without.
  std::vector<std::string> environment = {};
  std::vector<std::string> left_out = {};
  // A session of its own, without a controlling terminal.
  bool new_session = false;
  // Run as this user and group (the test must be root); a child that cannot ends with 125.
  std::optional<unsigned> user = std::nullopt;
};

// The command's process. A child that cannot set up ends with 126, one that cannot start
// the command with 127.
pid_t start_command(const CommandSetUp& set_up);

// Runs `body` in a child, which then ends; the child's process.
pid_t start_child(const std::function<void()>& body);

// Runs `body` in a child: 0 when it passed, the line of its failed CHILD_CHECK, -2 when it
// threw, or -1 when it did not end by itself.
int run_in_child(const std::function<int()>& body);

// The child's status as waitpid reports it, for a test that must tell an exit from a
// signal.
int wait_status(pid_t child);
// The exit status, or 128 + the signal that ended the child.
int wait_for(pid_t child);
// A waitpid status as the exit status, or 128 + the signal.
int status_of(int wait_status);

// Opens the FIFO at `path` for writing once its reader, the child `reader`, has opened it
// (a blocking descriptor); -1 when the child ends first or `limit` passes, so that a test
// that hands the program a FIFO fails within seconds of a program that ended early. The
// child is left to be waited for.
int open_fifo_for_writing(const std::string& path, pid_t reader,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace varlosk::testing

// Inside run_in_child's body: the line of the first check that fails.
#define CHILD_CHECK(condition)                                                                     \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      return __LINE__;                                                                             \
    }                                                                                              \
  } while (false)
