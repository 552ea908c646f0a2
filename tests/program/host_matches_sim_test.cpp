// The program on the host gives the same page files and transcript as the main procedure
// on the simulated PC, across block boundaries and for documents of megabytes.

#include "platform/sim/sim_pc.h"
#include "runtime/program.h"
#include "split/split_document.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace varlosk {
namespace {

using testing::run_program;
using testing::ScratchDirectory;
using testing::without_locations;

struct Outcome {
  int status;
  std::string transcript;
  std::string odd;
  std::string even;
};

// The document as a file, or as a FIFO that another thread fills while the program reads.
enum class Source : bool { file, fifo };

Outcome on_the_simulation(const std::string& document, Source source) {
  sim::SimPc pc;
  if (source == Source::file) {
    pc.files.write_file("C:\\DOCS\\DOC.TXT", document);
  } else {
    // A device answers to its name with any extension, as on DOS.
    pc.files.add_char_device("DOC", document);
  }
  pc.dos.set_command_tail("doc.txt");
  pc.dos.redirect_output();
  pc.dos.redirect_input();
  const int status = start_program(pc.dos, pc.screen, split_module_name, split_document);
  return {status, without_locations(pc.dos.redirected_output()),
          pc.files.read_file("C:\\DOCS\\ODD.TXT").value_or("<none>"),
          pc.files.read_file("C:\\DOCS\\EVEN.TXT").value_or("<none>")};
}

// Writes `document` into the FIFO at `path` once a reader has opened it, unless `give_up`
// is set first; stops where the reader goes away.
void feed_fifo(const std::string& path, const std::string& document,
               const std::atomic<bool>& give_up) {
  int writer = -1;
  while ((writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
         !give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (writer < 0) {
    return;
  }
  fcntl(writer, F_SETFL, 0);
  for (std::size_t done = 0; done < document.size();) {
    const ssize_t written = write(writer, document.data() + done, document.size() - done);
    if (written <= 0) {
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  close(writer);
}

Outcome on_the_host(const std::string& document, Source source) {
  ScratchDirectory scratch;
  std::atomic<bool> program_ended{false};
  std::thread feeder;
  if (source == Source::file) {
    scratch.write("doc.txt", document);
  } else {
    const std::string fifo = (scratch.path() / "doc.txt").string();
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A program that goes away early must fail the test, not end it.
    std::signal(SIGPIPE, SIG_IGN);
    feeder = std::thread(feed_fifo, fifo, std::cref(document), std::cref(program_ended));
  }
  const auto result = run_program(VARLOSK_BINARY, {"doc.txt"}, scratch.path());
  program_ended = true;
  if (feeder.joinable()) {
    feeder.join();
  }
  return {result.status, without_locations(result.output),
          scratch.read("ODD.TXT").value_or("<none>"), scratch.read("EVEN.TXT").value_or("<none>")};
}

// The exit status both gave.
int expect_same(const std::string& document, const char* why, Source source = Source::file) {
  const Outcome simulated = on_the_simulation(document, source);
  const Outcome hosted = on_the_host(document, source);
  EXPECT_EQ(hosted.status, simulated.status) << why;
  EXPECT_EQ(hosted.transcript, simulated.transcript) << why;
  EXPECT_TRUE(hosted.odd == simulated.odd) << why << ": ODD.TXT differs";
  EXPECT_TRUE(hosted.even == simulated.even) << why << ": EVEN.TXT differs";
  return hosted.status;
}

TEST(HostMatchesSimulation, PageFileBlockBoundaries) {
  // Page files of 511, 512 and 513 bytes, and a line across the boundary.
  for (const std::size_t size : {511U, 512U, 513U, 1024U, 1025U}) {
    const std::string line(size - 3, 'b');
    expect_same(line + "\f\r\n" + line + "\f\r\n", "a page file of exactly this size");
  }
}

TEST(HostMatchesSimulation, MegabytesOfText) {
  std::mt19937 random(20261222);
  std::string document;
  while (document.size() < 3'000'000) {
    const std::size_t length = random() % 150;
    for (std::size_t i = 0; i < length; ++i) {
      document.push_back(static_cast<char>('a' + random() % 26));
    }
    if (random() % 40 == 0) {
      document.push_back('\f');
    }
    document += "\r\n";
  }
  document += "last even\f\r\nlast odd\f\r\n";
  expect_same(document, "three megabytes of paged text");
  // About 400 kB up to a page's end, with an even number of pages.
  document.resize(document.rfind("\f\r\n", 400'000) + 3);
  if (std::count(document.begin(), document.end(), '\f') % 2 != 0) {
    document += "last even\f\r\n";
  }
  EXPECT_EQ(expect_same(document, "400 kB of paged text through a FIFO", Source::fifo), 0);
}

TEST(HostMatchesSimulation, MegabytesOfRandomBytes) {
  std::mt19937 random(7);
  std::string document(2'000'000, '\0');
  for (auto& byte : document) {
    byte = static_cast<char>(random());
  }
  expect_same(document, "random bytes");
  document.resize(300'000);
  expect_same(document, "random bytes through a FIFO, where Ctrl-Z is an ordinary byte",
              Source::fifo);
}

TEST(HostFiles, APageFileOnAFullDevice) {
  ScratchDirectory scratch;
  scratch.write("doc.txt", "odd\f\r\neven\f\r\n");
  std::filesystem::create_symlink("/dev/full", scratch.path() / "ODD.TXT");
  const auto result = run_program(VARLOSK_BINARY, {"doc.txt"}, scratch.path());
  EXPECT_EQ(result.status, 57);
  EXPECT_NE(without_locations(result.output)
                .find(".\r\nDevice I/O error in module VARLOSK  at address SSSS:OOOO\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(scratch.read("EVEN.TXT"), "") << "closed by the termination, never written";
}

TEST(HostFiles, DocumentThroughAFifoAndDevNull) {
  ScratchDirectory scratch;
  scratch.write("doc.txt", "odd\f\r\neven\f\r\n");
  const auto piped = run_program(VARLOSK_BINARY, {"/dev/stdin"}, scratch.path(),
                                 {.standard_input = (scratch.path() / "doc.txt").string(),
                                  .standard_output_path = {},
                                  .user = {}});
  EXPECT_EQ(piped.status, 0) << "a regular file as standard input";
  const auto empty = run_program(VARLOSK_BINARY, {"/dev/null"}, scratch.path());
  EXPECT_EQ(empty.status, 62) << "an empty character device";
  EXPECT_EQ(scratch.read("ODD.TXT"), "");
}

} // namespace
} // namespace varlosk
