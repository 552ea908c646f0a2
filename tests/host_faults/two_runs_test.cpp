// Two runs in one directory at once: the page files are locked for a run, so that each
// pair of page files is one run's whole output and a run that finds them held is refused
// before it changes anything.

#include "support/built_program.h"
#include "support/line_model.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace varlosk::testing {
namespace {

using testing::model_lines;
using testing::model_split;
using testing::ModelRun;
using testing::ScratchDirectory;

// `pages` pages of `lines` lines each, every line naming its run, so that no line of one
// run's pages can be taken for the other's.
std::string document_of(char run, int pages, int lines) {
  std::string text;
  for (int page = 1; page <= pages; ++page) {
    for (int line = 1; line <= lines; ++line) {
      text += std::string("run ") + run + " page " + std::to_string(page) + " line " +
              std::to_string(line) + (line == lines ? "\f\r\n" : "\r\n");
    }
  }
  return text;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TwoRuns, EachPairOfPageFilesIsOneRunsWholeOutput) {
  ScratchDirectory scratch;
  // The longer run is still writing when the shorter one starts, in most rounds.
  const std::string long_document = document_of('A', 3000, 4);
  const std::string short_document = document_of('B', 300, 3);
  scratch.write("a.txt", long_document);
  scratch.write("b.txt", short_document);
  const ModelRun long_run = model_split(model_lines(long_document, false));
  const ModelRun short_run = model_split(model_lines(short_document, false));

  std::mt19937 random(21);
  std::uniform_int_distribution<int> delay_microseconds(0, 20'000);
  int refusals = 0;
  constexpr int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Old page files that neither run may leave behind.
    scratch.write("ODD.TXT", "an earlier run's odd pages\r\n");
    scratch.write("EVEN.TXT", "an earlier run's even pages\r\n");
    const bool long_first = round % 2 == 0;
    CommandSetUp first;
    first.command = {long_first ? "a.txt" : "b.txt"};
    first.directory = scratch.path();
    CommandSetUp second = first;
    second.command = {long_first ? "b.txt" : "a.txt"};
    first.standard_output_path = scratch.file("first.out");
    second.standard_output_path = scratch.file("second.out");

    const pid_t first_child = start_built_program(first);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_microseconds(random)));
    const pid_t second_child = start_built_program(second);
    const int first_status = wait_for(first_child);
    const int second_status = wait_for(second_child);

    const std::string odd = *scratch.read("ODD.TXT");
    const std::string even = *scratch.read("EVEN.TXT");
    const bool long_output = odd == long_run.odd && even == long_run.even;
    const bool short_output = odd == short_run.odd && even == short_run.even;
    ASSERT_TRUE(long_output || short_output)
        << "ODD.TXT of " << odd.size() << " bytes, EVEN.TXT of " << even.size();
    // The run whose pages are there ended normally; the other ended normally before or
    // after it, or was refused.
    const bool first_wrote = long_output == long_first;
    EXPECT_EQ(first_wrote ? first_status : second_status, 0);
    const int other_status = first_wrote ? second_status : first_status;
    ASSERT_TRUE(other_status == 0 || other_status == 70) << "status " << other_status;
    if (other_status == 70) {
      ++refusals;
      const std::string transcript =
          file_text(first_wrote ? second.standard_output_path : first.standard_output_path);
      EXPECT_NE(transcript.find("Permission denied"), std::string::npos) << transcript;
    }
  }
  // Started together, the runs must have met in some rounds, or nothing was tried.
  EXPECT_GT(refusals, 0);
}

// The run's EVEN.TXT is held by another run (a lock on the same host file, as a link into
// that run's directory gives): the run is refused with 70 at its second page file, and its
// own ODD.TXT, opened first, keeps what it held, as the held file does.
TEST(TwoRuns, ARunRefusedAtItsSecondPageFileChangesNeitherPageFile) {
  ScratchDirectory scratch;
  scratch.write("doc.txt", document_of('A', 4, 3));
  const std::string old_odd = "an earlier run's odd pages\r\n";
  const std::string old_even = "the other run's even pages\r\n";
  scratch.write("ODD.TXT", old_odd);
  scratch.write("EVEN.TXT", old_even);
  const int held = open(scratch.file("EVEN.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  CommandSetUp run;
  run.command = {"doc.txt"};
  run.directory = scratch.path();
  run.standard_output_path = scratch.file("run.out");
  EXPECT_EQ(run_built_program(run), 70);
  close(held);
  EXPECT_NE(file_text(run.standard_output_path).find("Permission denied"), std::string::npos);
  EXPECT_EQ(scratch.read("ODD.TXT"), old_odd);
  EXPECT_EQ(scratch.read("EVEN.TXT"), old_even);
}

} // namespace
} // namespace varlosk::testing
