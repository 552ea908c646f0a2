// Keys and signals that must not interrupt a run: the program reads a document from a
// FIFO that the test feeds slowly, and signals arrive while it waits.

#include "support/built_program.h"
#include "support/scratch_directory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace varlosk {
namespace {

using testing::ScratchDirectory;

const std::string document = "odd page\f\r\neven page\f\r\n";

TEST(Signals, InterruptQuitAndPipeDoNotEndTheRun) {
  ScratchDirectory scratch;
  const auto fifo = scratch.path() / "doc.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto output = scratch.path() / "transcript";

  const pid_t child = testing::start_built_program(
      {.command = {"doc.fifo"}, .directory = scratch.path(), .standard_output_path = output});
  // The open of the FIFO for writing waits until the program has opened it for reading.
  const int writer = testing::open_fifo_for_writing(fifo.string(), child);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "odd", 3), 3);
  // The program now waits for the rest of its first line, past its start-up.
  for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP}) {
    ASSERT_EQ(kill(child, signal), 0);
  }
  const std::string rest = document.substr(3);
  ASSERT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(writer);

  const int status = testing::wait_status(child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(scratch.read("ODD.TXT"), "odd page\f\r\n");
  EXPECT_EQ(scratch.read("EVEN.TXT"), "even page\f\r\n");
}

TEST(Signals, TerminateStillEndsTheRun) {
  ScratchDirectory scratch;
  const auto fifo = scratch.path() / "doc.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child =
      testing::start_built_program({.command = {"doc.fifo"}, .directory = scratch.path()});
  const int writer = testing::open_fifo_for_writing(fifo.string(), child);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  const int status = testing::wait_status(child);
  close(writer);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM) << "ended by the signal, after putting things back";
}

} // namespace
} // namespace varlosk
