/*
 * Start and end lines are appended here to the file that VARLOSK_LAUNCH_RECORD names; without that
 * variable nothing is written. The start line comes from record_program_start, the end line from a
 * GoogleTest listener that a static initialiser adds, so no test has to register anything. Both go
 * through append_line, which counts on its callers having found the variable set.
 */
#include "support/launch_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace varlosk::testing {
namespace {

const char* record_path() {
  return std::getenv("VARLOSK_LAUNCH_RECORD");
}

std::string test_name(const ::testing::TestInfo& test) {
  return std::string(test.test_suite_name()) + "." + test.name();
}

// One write with O_APPEND, so that the lines of tests run at once stay whole.
void append_line(const std::string& line) {
  const int file = open(record_path(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) {
    return;
  }
  const std::string text = line + "\n";
  (void)!write(file, text.data(), text.size());
  close(file);
}

class EndRecorder : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestResult& result = *test.result();
    // Skipped() is false for a test that has also failed, so such a test is recorded as failed.
    const char* outcome = result.Skipped() ? "skipped" : result.Failed() ? "failed" : "passed";
    append_line(std::string("end ") + outcome + " " + test_name(test));
  }
};

// Set up before main, in each test program built with this file, when the record is kept.
[[maybe_unused]] const bool end_recorder_added = [] {
  // Append hands the listener over to GoogleTest, which deletes it.
  if (record_path() != nullptr) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndRecorder);
  }
  return true;
}();

} // namespace

std::vector<std::string> runner_words() {
  std::vector<std::string> runner;
  if (const char* prefix = std::getenv("VARLOSK_RUNNER"); prefix != nullptr) {
    std::istringstream words(prefix);
    // Words are split at white space alone; quotes have no meaning, so no word can hold a blank.
    for (std::string word; words >> word;) {
      runner.push_back(word);
    }
  }
  return runner;
}

void record_program_start(const std::vector<std::string>& command) {
  if (record_path() == nullptr) {
    return;
  }
  const std::vector<std::string> runner = runner_words();
  // With the runner "valgrind -q", the command "valgrind -q prog" is behind it, while "valgrind
  // -q" alone is bare. The test for an empty runner is needed because equal() holds for an empty
  // range.
  const bool behind_runner = !runner.empty() && command.size() > runner.size() &&
                             std::equal(runner.begin(), runner.end(), command.begin());
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  append_line(std::string("start ") + (behind_runner ? "runner " : "bare ") +
              (test != nullptr ? test_name(*test) : "(outside any test)"));
}

} // namespace varlosk::testing
