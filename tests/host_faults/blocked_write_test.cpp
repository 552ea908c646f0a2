// SIGTERM while a write waits: standard output a full pipe nobody reads, a page file that
// is a FIFO whose reader does not read. The write wakes, the run finishes within a second
// and ends by the signal, and the disk page file ends at a line end, a prefix of the
// uninterrupted run's.

#include "support/built_program.h"
#include "support/line_model.h"
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace varlosk::testing {
namespace {

using namespace std::chrono_literals;
using testing::model_lines;
using testing::model_split;
using testing::ModelRun;
using testing::ScratchDirectory;

// Pages of one short line each: many dots and many lines in little time.
std::string short_pages(int pages) {
  std::string text;
  for (int page = 1; page <= pages; ++page) {
    text += "page " + std::to_string(page) + "\f\r\n";
  }
  return text;
}

// The end of a run after a signal: within a second, or longer under a runner (valgrind).
std::chrono::milliseconds end_deadline() {
  return std::getenv("VARLOSK_RUNNER") != nullptr ? 20s : 1s;
}

// The child's status once it has ended, or nothing at the deadline (it is then killed).
std::optional<int> status_within(pid_t child, std::chrono::milliseconds deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
}

// A page file the run wrote before it was ended: whole lines of the uninterrupted run's.
void expect_whole_lines_of(const std::optional<std::string>& page_file, const std::string& model,
                           const char* name) {
  ASSERT_TRUE(page_file.has_value()) << name;
  EXPECT_TRUE(model.starts_with(*page_file)) << name << " of " << page_file->size() << " bytes";
  EXPECT_TRUE(page_file->empty() || page_file->ends_with("\r\n")) << name << " ends mid-line";
}

TEST(BlockedWrite, SigtermBehindAFullStandardOutputPipe) {
  ScratchDirectory scratch;
  const std::string document = short_pages(200'000);
  scratch.write("doc.txt", document);
  const ModelRun model = model_split(model_lines(document, false));
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  // The smallest pipe, so that the dots fill it early in the run.
  (void)fcntl(ends[1], F_SETPIPE_SZ, 4096);
  CommandSetUp set_up;
  set_up.command = {"doc.txt"};
  set_up.directory = scratch.path();
  set_up.standard_output = ends[1];
  const pid_t child = start_built_program(set_up);
  close(ends[1]);
  // Nobody reads: once the pipe is full, the program's next write waits.
  std::this_thread::sleep_for(std::getenv("VARLOSK_RUNNER") != nullptr ? 5s : 500ms);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  const std::optional<int> status = status_within(child, end_deadline());
  close(ends[0]);
  ASSERT_TRUE(status.has_value()) << "the run did not end behind its blocked write";
  EXPECT_EQ(*status, 128 + SIGTERM) << "ended by the signal itself";
  expect_whole_lines_of(scratch.read("ODD.TXT"), model.odd, "ODD.TXT");
  expect_whole_lines_of(scratch.read("EVEN.TXT"), model.even, "EVEN.TXT");
  EXPECT_NE(scratch.read("ODD.TXT").value_or(""), model.odd) << "the run was ended early";
}

TEST(BlockedWrite, SigtermBehindAPageFileFifoWhoseReaderDoesNotRead) {
  ScratchDirectory scratch;
  const std::string document = short_pages(100'000);
  scratch.write("doc.txt", document);
  const ModelRun model = model_split(model_lines(document, false));
  const std::string fifo = scratch.file("ODD.TXT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader that holds the FIFO open and never reads: the program's writes fill it.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  CommandSetUp set_up;
  set_up.command = {"doc.txt"};
  set_up.directory = scratch.path();
  set_up.standard_output_path = scratch.file("transcript");
  const pid_t child = start_built_program(set_up);
  std::this_thread::sleep_for(std::getenv("VARLOSK_RUNNER") != nullptr ? 5s : 500ms);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  const std::optional<int> status = status_within(child, end_deadline());
  close(reader);
  ASSERT_TRUE(status.has_value()) << "the run did not end behind its blocked write";
  EXPECT_EQ(*status, 128 + SIGTERM) << "ended by the signal itself";
  expect_whole_lines_of(scratch.read("EVEN.TXT"), model.even, "EVEN.TXT");
}

} // namespace
} // namespace varlosk::testing
