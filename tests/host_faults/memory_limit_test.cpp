// A small address space (`ulimit -v`): the program either splits the document or ends with
// 7 "Out of memory", the terminal as it was; it never aborts. Below the limits where the
// loader can map the program's libraries, it never starts: 127 from the loader, or, for
// some C++ run-times, the loader's own SIGSEGV, told from the program's by a run of
// `varlosk --version` under the same limit, which meets the same loader.

#include "support/command_run.h"
#include "support/line_model.h"
#include "support/program_run.h"
#include "support/pty_session.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>

namespace varlosk::testing {
namespace {

using namespace std::chrono_literals;
using testing::model_lines;
using testing::model_split;
using testing::ModelRun;
using testing::ScratchDirectory;

constexpr int loader_failed = 127;
constexpr int loader_crashed = 128 + SIGSEGV;
constexpr int out_of_memory = 7;

// From 4 MB to 8 MB: the loader's own limit, the start of the run, the gathering blocks,
// and a whole run.
constexpr unsigned lowest_kilobytes = 4000;
constexpr unsigned highest_kilobytes = 8000;
constexpr unsigned step_kilobytes = 40;

std::string document() {
  std::string text;
  for (int page = 1; page <= 60; ++page) {
    for (int line = 1; line <= 20; ++line) {
      text += "page " + std::to_string(page) + " line " + std::to_string(line) +
              (line == 20 ? "\f\r\n" : "\r\n");
    }
  }
  return text;
}

// Why the sweep cannot run here, or empty.
std::string why_not_here() {
#if defined(__SANITIZE_ADDRESS__)
  return "the address sanitizer needs more address space than any of these limits";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "the address sanitizer needs more address space than any of these limits";
#endif
#endif
  if (std::getenv("VARLOSK_RUNNER") != nullptr) {
    return "the runner (valgrind) needs more address space than any of these limits";
  }
  if (VARLOSK_PROGRAM_EMULATED) {
    return "the program runs under an emulator, whose own address space the limit holds";
  }
  return {};
}

// Whether the loader alone cannot start the program under `ulimit -v kilobytes`: then the
// version, which the program answers before anything else, does not come either.
bool loader_cannot_start(unsigned kilobytes) {
  const std::string command = "ulimit -v " + std::to_string(kilobytes) + " && exec " +
                              testing::program_command_line({"--version"}) + " >/dev/null 2>&1";
  const int status = testing::run_command({"/bin/sh", "-c", command}).status;
  return status == loader_failed || status == loader_crashed;
}

// What a run under a limit must leave: the split pages after a normal end; after 7 or the
// loader's refusal, no pages of a normal end are required.
void expect_split_or_out_of_memory(int status, unsigned kilobytes, const ScratchDirectory& scratch,
                                   const ModelRun& model) {
  if (status == loader_crashed) {
    ASSERT_TRUE(loader_cannot_start(kilobytes)) << "the program itself ended by SIGSEGV";
    status = loader_failed;
  }
  ASSERT_TRUE(status == 0 || status == out_of_memory || status == loader_failed)
      << "status " << status;
  if (status == 0) {
    EXPECT_EQ(scratch.read("ODD.TXT"), model.odd);
    EXPECT_EQ(scratch.read("EVEN.TXT"), model.even);
  }
  if (status == loader_failed) {
    EXPECT_FALSE(scratch.exists("ODD.TXT")) << "the program never ran";
  }
}

// Runs the program under `ulimit -v kilobytes` on a fresh terminal, standard output there
// or in `transcript`; answers its cursor request and its key prompt. Its exit status.
int run_under_limit(unsigned kilobytes, const ScratchDirectory& scratch, const termios& fresh,
                    const std::string& transcript) {
  const std::string command = "cd '" + scratch.path().string() + "' && ulimit -v " +
                              std::to_string(kilobytes) + " && exec " +
                              testing::program_command_line({"doc.txt"}) + " 2>/dev/null";
  testing::PtyOptions options;
  options.standard_output_file = transcript;
  testing::PtySession session({"/bin/sh", "-c", command}, options);
  const bool on_the_terminal = transcript.empty();
  if (on_the_terminal && session.read_until("\x1b[6n", 2s)) {
    session.send("\x1b[3;1R");
  }
  // After a report on the console, the key prompt discards what was typed, then waits for
  // a key: one is sent until the run ends.
  std::optional<int> status;
  if (on_the_terminal && session.read_until("Hit any key", 2s)) {
    for (int tries = 0; tries < 50 && !status; ++tries) {
      session.send(" ");
      status = session.wait_for_exit(200ms);
    }
  } else {
    status = session.wait_for_exit(10s);
  }
  EXPECT_TRUE(status.has_value()) << "the program did not end: " << session.output();
  EXPECT_TRUE(testing::same_modes(session.terminal_modes(), fresh))
      << "the terminal's modes are back";
  const std::string& shown = on_the_terminal ? session.output() : *scratch.read("transcript");
  // A run that began (it wrote its banner) reports its end.
  if (status == out_of_memory && shown.find("Varlosk") != std::string::npos) {
    EXPECT_NE(shown.find("Out of memory in module VARLOSK"), std::string::npos) << shown;
  }
  return status.value_or(-1);
}

class MemoryLimit : public ::testing::TestWithParam<bool> {};

TEST_P(MemoryLimit, EveryRunSplitsOrReportsOutOfMemory) {
  if (const std::string reason = why_not_here(); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  const bool on_the_terminal = GetParam();
  const termios fresh = testing::fresh_terminal_modes();
  ScratchDirectory scratch;
  scratch.write("doc.txt", document());
  const ModelRun model = model_split(model_lines(document(), false));
  const std::string transcript = on_the_terminal ? "" : scratch.file("transcript");
  int splits = 0;
  for (unsigned kilobytes = lowest_kilobytes; kilobytes <= highest_kilobytes;
       kilobytes += step_kilobytes) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
    std::filesystem::remove(scratch.file("ODD.TXT"));
    std::filesystem::remove(scratch.file("EVEN.TXT"));
    const int status = run_under_limit(kilobytes, scratch, fresh, transcript);
    expect_split_or_out_of_memory(status, kilobytes, scratch, model);
    splits += status == 0 ? 1 : 0;
  }
  EXPECT_GT(splits, 0) << "8 MB is room for a whole run";
}

INSTANTIATE_TEST_SUITE_P(Console, MemoryLimit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "on_a_terminal" : "redirected";
                         });

} // namespace
} // namespace varlosk::testing
