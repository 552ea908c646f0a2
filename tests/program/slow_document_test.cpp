// A document that arrives slowly through a FIFO: the program takes each line as soon as
// it is complete, and each page pair's dot reaches the transcript as soon as the first
// byte of the pair has come, never waiting for bytes a line does not need.

#include "support/built_program.h"
#include "support/scratch_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varlosk {
namespace {

using testing::ScratchDirectory;

constexpr auto deadline = std::chrono::seconds(20);
constexpr auto poll_interval = std::chrono::milliseconds(5);

// The program on doc.fifo in `work`, its transcript into the file "transcript".
class FifoRun {
public:
  explicit FifoRun(const ScratchDirectory& work) : work_(work) {
    EXPECT_EQ(mkfifo((work.path() / "doc.fifo").c_str(), 0600), 0);
    child_ = testing::start_built_program({.command = {"doc.fifo"},
                                           .directory = work.path(),
                                           .standard_output_path = work.path() / "transcript"});
    // A program that has died must fail the test, not end it.
    std::signal(SIGPIPE, SIG_IGN);
    // The open for writing waits until the program has opened the FIFO for reading, or
    // has ended without.
    writer_ = testing::open_fifo_for_writing((work.path() / "doc.fifo").string(), child_);
  }
  ~FifoRun() {
    finish_document();
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  FifoRun(const FifoRun&) = delete;
  FifoRun& operator=(const FifoRun&) = delete;

  [[nodiscard]] bool started() const { return child_ > 0 && writer_ >= 0; }
  [[nodiscard]] bool feed(const std::string& bytes) const {
    return write(writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void finish_document() {
    if (writer_ >= 0) {
      close(writer_);
      writer_ = -1;
    }
  }

  // The dots of the transcript so far: those after the name's line and its blank line.
  [[nodiscard]] std::size_t dots() const {
    const std::string transcript = work_.read("transcript").value_or("");
    const std::string before_dots = "DOC.FIF\r\n \r\n"; // doc.fifo in its DOS form
    const std::size_t start = transcript.find(before_dots);
    if (start == std::string::npos) {
      return 0;
    }
    const std::size_t first = start + before_dots.size();
    const std::size_t end = std::min(transcript.find_first_not_of('.', first), transcript.size());
    return end - first;
  }
  [[nodiscard]] bool wait_for_dots(std::size_t count) const {
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    while (dots() < count) {
      if (std::chrono::steady_clock::now() >= give_up) {
        return false;
      }
      std::this_thread::sleep_for(poll_interval);
    }
    return dots() == count;
  }
  // The exit status, once the program has ended.
  std::optional<int> wait_for_exit() {
    const int status = testing::wait_status(child_);
    child_ = -1;
    if (!WIFEXITED(status)) {
      return std::nullopt;
    }
    return WEXITSTATUS(status);
  }

private:
  const ScratchDirectory& work_;
  pid_t child_ = -1;
  int writer_ = -1;
};

// One line per page. The first piece stops after the CR of the even page, whose look-ahead
// then takes exactly the one byte that comes next; the others end with CR LF, and the end
// test takes the one byte after it.
TEST(SlowDocument, EachPagePairShowsOnceItsFirstByteHasCome) {
  ScratchDirectory work;
  FifoRun run(work);
  ASSERT_TRUE(run.started()) << "the program never opened its document";
  ASSERT_TRUE(run.wait_for_dots(1)) << "the first pair's dot did not show";
  const std::vector<std::string> pieces = {"odd\f\r\neven\f\r", "o", "dd\f\r\neven\f\r\n", "o",
                                           "dd\f\r\neven\f\r\n"};
  std::size_t dots = 1;
  for (const std::string& piece : pieces) {
    ASSERT_TRUE(run.feed(piece));
    if (piece == "o") {
      ++dots;
      ASSERT_TRUE(run.wait_for_dots(dots))
          << "pair " << dots << " did not show once its first byte had come: " << run.dots()
          << " dots";
    }
  }
  run.finish_document();
  EXPECT_EQ(run.wait_for_exit(), std::optional<int>(0));
  EXPECT_EQ(run.dots(), 3U);
  EXPECT_EQ(work.read("ODD.TXT"), "odd\f\r\nodd\f\r\nodd\f\r\n");
  EXPECT_EQ(work.read("EVEN.TXT"), "even\f\r\neven\f\r\neven\f\r\n");
}

} // namespace
} // namespace varlosk
