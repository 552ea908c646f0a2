#pragma once

// Runs the built program in a scratch directory, with standard input and output as the
// test chooses, and reads back what it left.

#include "support/scratch_directory.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varlosk::testing {

struct ProgramResult {
  int status = -1;    // the exit status, or 128 + the signal that ended it
  std::string output; // what standard output received
};

struct ProgramOptions {
  std::string standard_input = "/dev/null";
  // Standard output into this file of the scratch directory (empty: the result's output
  // is read from a file the run makes itself).
  std::string standard_output_path;
  // Run as this user (the test must be root), from a copy of the program that user can
  // reach; or as the test's own.
  std::optional<unsigned> user;
  // Standard output into a pipe whose reader takes this many bytes, the result's output,
  // and then closes it (in place of the file).
  std::optional<std::size_t> pipe_closed_after = std::nullopt;
  // A run still going after this long is killed, and its status is 128 + SIGKILL.
  std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
};

// The program that the end-to-end tests run: varlosk.exe of the Windows build tree named
// by VARLOSK_WINDOWS_BUILD when that is set, otherwise the one built here.
std::string program_under_test();

// The Windows build tree that VARLOSK_WINDOWS_BUILD names, empty when none does.
std::string windows_build();

// What runs `program`: VARLOSK_RUNNER's words when it is set (valgrind); wine, through
// tests/windows/run-under-wine, for a Windows program; otherwise nothing.
std::vector<std::string> runner_for(const std::string& program);

// The words that start the program built here with `arguments`, behind its runner; the
// start is noted in the launch record. As one line for /bin/sh, each word quoted.
std::vector<std::string> program_command(const std::vector<std::string>& arguments);
std::string program_command_line(const std::vector<std::string>& arguments);

// Runs `program` with `arguments` in `directory`.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory,
                          const ProgramOptions& options = {});

// The transcript with each report's location digits replaced by "SSSS:OOOO".
std::string without_locations(const std::string& transcript);

// The start of a run's transcript: the program's banner and the document it processes,
// shown as `shown_name`.
std::string banner(const std::string& shown_name);

// The fatal report of `text` as without_locations leaves it.
std::string report(const std::string& text);

} // namespace varlosk::testing
