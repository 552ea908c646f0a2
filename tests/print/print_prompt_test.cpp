// varlosk-print on a terminal: the odd pass, the turn-over message with the sheet that has
// no back, Enter, the even pass; and Ctrl-C at the question, after which nothing more is
// printed and nothing is left behind.

#include "support/pdf_text.h"
#include "support/private_cupsd.h"
#include "support/tmux_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace varlosk::testing {
namespace {

constexpr const char* queue = "pdf";
constexpr const char* question = "Press Enter to print the even pages (2 sheets), or n to stop:";

// Five pages: three odd, the last of them without a back, and two even.
std::string five_pages() {
  std::string document;
  for (int page = 1; page <= 5; ++page) {
    document += "Page " + std::to_string(page) + "\r\n\f\r\n";
  }
  return document;
}

bool shows(const testing::PaneState& state, const std::string& line) {
  return std::find(state.rows.begin(), state.rows.end(), line) != state.rows.end();
}

class PrintPrompt : public ::testing::Test {
protected:
  void SetUp() override {
    if (VARLOSK_PROGRAM_EMULATED) {
      GTEST_SKIP()
          << "varlosk-print starts varlosk itself, which runs here only under the emulator";
    }
    if (!cupsd_.failure().empty()) {
      GTEST_SKIP() << "the private cupsd cannot start: " << cupsd_.failure();
    }
    ASSERT_EQ(cupsd_.add_queue(queue, "na_letter_8.5x11in"), "");
    work_.write("user/DOC.TXT", five_pages());
    std::filesystem::create_directories(work_.path() / "tmp");
  }

  // varlosk-print in a pane, as a job of its own in the terminal's foreground, as an
  // interactive shell runs it: Ctrl-C reaches it alone. `command` runs with $0 the program.
  std::unique_ptr<testing::TmuxPane> start(const std::string& command = "\"$0\" -d pdf DOC.TXT") {
    testing::PaneOptions options;
    options.working_directory = (work_.path() / "user").string();
    options.environment = cupsd_.environment();
    options.environment.push_back("TMPDIR=" + (work_.path() / "tmp").string());
    return std::make_unique<testing::TmuxPane>(
        std::vector<std::string>{"bash", "--norc", "--noprofile", "-i", "-c", command,
                                 VARLOSK_PRINT_BINARY},
        options);
  }

  // Nothing is left but the document, in the user's directory and the temporary one.
  void expect_nothing_left() {
    EXPECT_TRUE(std::filesystem::is_empty(work_.path() / "tmp"));
    EXPECT_EQ(work_.read("user/DOC.TXT"), five_pages());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_.path() / "user"),
                            std::filesystem::directory_iterator()),
              1);
  }

  // The pages of the PDF that the queue's next job writes.
  std::optional<int> next_job_pages() {
    const std::optional<std::string> pdf = cupsd_.take_output(queue);
    if (!pdf) {
      ADD_FAILURE() << cupsd_.output_failure();
      return std::nullopt;
    }
    return pdf_page_count(work_.write("job.pdf", *pdf));
  }

  PrivateCupsd cupsd_;
  ScratchDirectory work_;
};

TEST_F(PrintPrompt, PrintsTheOddPagesTellsHowToTurnTheStackAndTheEvenPagesAfterEnter) {
  auto pane = start();
  const testing::PaneState asked =
      pane->wait_until([](const testing::PaneState& state) { return shows(state, question); });
  ASSERT_TRUE(shows(asked, question)) << ::testing::PrintToString(asked.rows);
  EXPECT_TRUE(shows(asked, "varlosk-print: printing the odd pages, 3 sheets"));
  EXPECT_TRUE(
      shows(asked, "When all 3 sheets are printed, take out the sheet of page 5: it has no back."));
  EXPECT_TRUE(
      shows(asked, "Turn the other 2 sheets over and put them back in the paper tray, so that"));
  EXPECT_TRUE(shows(asked, "page 2, printed first, goes on the back of page 1."));
  EXPECT_EQ(next_job_pages(), 3);

  pane->type("\r");
  EXPECT_EQ(pane->wait_for_exit(), 0);
  EXPECT_TRUE(shows(pane->state(), "varlosk-print: printing the even pages, 2 sheets"))
      << ::testing::PrintToString(pane->state().rows);
  EXPECT_EQ(next_job_pages(), 2);
  EXPECT_EQ(cupsd_.completed_jobs(queue), 2u);
}

TEST_F(PrintPrompt, CtrlCAtTheQuestionPrintsNothingMoreAndLeavesNothingBehind) {
  auto pane = start();
  const testing::PaneState asked =
      pane->wait_until([](const testing::PaneState& state) { return shows(state, question); });
  ASSERT_TRUE(shows(asked, question)) << ::testing::PrintToString(asked.rows);
  EXPECT_EQ(next_job_pages(), 3);

  pane->type("\x03");
  // 128 + SIGINT: it ends by the signal, as an interrupted program does.
  EXPECT_EQ(pane->wait_for_exit(), 130);
  EXPECT_TRUE(shows(pane->state(), "varlosk-print: stopped; nothing more was printed"))
      << ::testing::PrintToString(pane->state().rows);
  // Long enough for a job that was sent to reach the queue.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run_command({"lpstat", "-o", queue}, cupsd_.environment()).output, "");
  EXPECT_EQ(cupsd_.completed_jobs(queue), 1u);
  expect_nothing_left();
}

TEST_F(PrintPrompt, NAtTheQuestionStopsWithoutTheEvenPages) {
  auto pane = start();
  const testing::PaneState asked =
      pane->wait_until([](const testing::PaneState& state) { return shows(state, question); });
  ASSERT_TRUE(shows(asked, question)) << ::testing::PrintToString(asked.rows);
  EXPECT_EQ(next_job_pages(), 3);

  pane->type("n\r");
  EXPECT_EQ(pane->wait_for_exit(), 1);
  EXPECT_TRUE(shows(pane->state(), "varlosk-print: stopped; the even pages were not printed"))
      << ::testing::PrintToString(pane->state().rows);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(cupsd_.completed_jobs(queue), 1u);
  expect_nothing_left();
}

// The document through a pipe: the question is asked on the terminal, whose Enter prints
// the even pages, where standard input is long at its end.
TEST_F(PrintPrompt, ADocumentThroughAPipeIsAnsweredOnTheTerminal) {
  auto pane = start("cat DOC.TXT | \"$0\" -d pdf /dev/stdin");
  const testing::PaneState asked =
      pane->wait_until([](const testing::PaneState& state) { return shows(state, question); });
  ASSERT_TRUE(shows(asked, question)) << ::testing::PrintToString(asked.rows);
  EXPECT_EQ(next_job_pages(), 3);

  pane->type("\r");
  EXPECT_EQ(pane->wait_for_exit(), 0);
  EXPECT_TRUE(shows(pane->state(), "varlosk-print: printing the even pages, 2 sheets"))
      << ::testing::PrintToString(pane->state().rows);
  EXPECT_EQ(next_job_pages(), 2);
  expect_nothing_left();
}

} // namespace
} // namespace varlosk::testing
