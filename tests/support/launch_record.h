#pragma once

// The record by which a check after the valgrind runs tells that every end-to-end test
// started the program behind VARLOSK_RUNNER. When VARLOSK_LAUNCH_RECORD names a file, each
// start of the program under test adds a line to it,
//   start runner|bare <test>
// and each test's end another,
//   end passed|skipped|failed <test>
// where <test> is GoogleTest's Suite.Name of the test that runs.

#include <string>
#include <vector>

namespace varlosk::testing {

// VARLOSK_RUNNER's words (valgrind and its options), none when it is not set.
std::vector<std::string> runner_words();

// Notes that `command` (its words as they are run) starts the program under test: "runner"
// when it begins with VARLOSK_RUNNER's words, "bare" otherwise.
void record_program_start(const std::vector<std::string>& command);

} // namespace varlosk::testing
