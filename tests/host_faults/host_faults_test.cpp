// Real faults on the host, end to end with the built program: a disk that fills, a page
// file on a full device, standard output to a pipe whose reader leaves or to /dev/null, a
// document removed or cut while it is read, a binary document, the longest line and one
// past it, and command lines of every byte value and of 100,000 characters.

#include "support/built_program.h"
#include "support/line_model.h"
#include "support/occurrences.h"
#include "support/program_run.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace varlosk::testing {
namespace {

using testing::model_lines;
using testing::model_split;
using testing::occurrences;
using testing::ScratchDirectory;

const std::string banner_start = " \r\nVarlosk\r\n";

std::string report(const std::string& text) {
  return text + " in module VARLOSK  at address ";
}

std::optional<std::string> read_path(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pages of `lines` lines of 70 characters, the last line of each holding the form feed.
std::string paged_document(int pages, int lines) {
  std::string text;
  for (int page = 1; page <= pages; ++page) {
    for (int line = 1; line <= lines; ++line) {
      std::string row = "page " + std::to_string(page) + " line " + std::to_string(line) + " ";
      row.resize(70, static_cast<char>('a' + (page + line) % 26));
      text += row + (line == lines ? "\f\r\n" : "\r\n");
    }
  }
  return text;
}

std::string read_all(int descriptor) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return text;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

struct Pipe {
  Pipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2 failed");
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (ends[0] >= 0) {
      close(ends[0]);
      ends[0] = -1;
    }
  }
  void close_write() {
    if (ends[1] >= 0) {
      close(ends[1]);
      ends[1] = -1;
    }
  }
  int ends[2] = {-1, -1};
};

// The program's page files hold what the model makes of `document`.
void expect_complete_page_files(const ScratchDirectory& scratch, const std::string& document,
                                const std::string& why) {
  const testing::ModelRun model = model_split(model_lines(document, false));
  EXPECT_EQ(scratch.read("ODD.TXT"), model.odd) << why;
  EXPECT_EQ(scratch.read("EVEN.TXT"), model.even) << why;
}

// A tmpfs mounted for one test, unmounted when it ends; only root may mount one.
class SmallDisk {
public:
  SmallDisk(const std::filesystem::path& where, const std::string& options) : path_(where) {
    std::filesystem::create_directory(path_);
    mounted_ = geteuid() == 0 && mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

// A disk of 64 KB filled by ODD.TXT and EVEN.TXT: every report is "Disk full", the page
// files keep what the disk took, and the disk is full to its last block.
TEST(HostFaults, ADiskThatFillsOnASmallTmpfs) {
  ScratchDirectory scratch;
  constexpr std::size_t capacity = 64 * 1024;
  const SmallDisk disk(scratch.path() / "disk", "size=64k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "no tmpfs mounted (it needs root); the file-size limit case stands for it";
  }
  const std::string document = paged_document(300, 8); // each page file about 100 KB
  scratch.write("doc.txt", document);
  const std::string transcript = (scratch.path() / "transcript").string();

  const int status = run_built_program({.command = {(scratch.path() / "doc.txt").string()},
                                        .directory = disk.path(),
                                        .standard_output_path = transcript});
  const auto odd = read_path(disk.path() / "ODD.TXT");
  const auto even = read_path(disk.path() / "EVEN.TXT");
  const std::string output = *read_path(transcript);
  const testing::ModelRun model = model_split(model_lines(document, false));
  EXPECT_EQ(status, 61);
  const std::size_t reports = occurrences(output, " in module VARLOSK ");
  EXPECT_GE(reports, 1U) << output;
  EXPECT_LE(reports, 2U) << output;
  EXPECT_EQ(occurrences(output, report("Disk full")), reports) << output;
  ASSERT_TRUE(odd && even);
  EXPECT_TRUE(model.odd.starts_with(*odd)) << "ODD.TXT keeps a prefix, " << odd->size();
  EXPECT_TRUE(model.even.starts_with(*even)) << "EVEN.TXT keeps a prefix, " << even->size();
  EXPECT_LE(odd->size() + even->size(), capacity);
  // tmpfs counts whole pages: at most the last page of each file is left partly unused.
  EXPECT_GT(odd->size() + even->size(), capacity - 2 * 4096)
      << "what the disk took stays in the page files";
  EXPECT_EQ(scratch.read("doc.txt"), document);
}

// A disk with room for one more file only: EVEN.TXT cannot be made (no room for the
// entry), error 67, and ODD.TXT is left empty; with no room at all ODD.TXT fails alike.
TEST(HostFaults, ADiskWithoutRoomForAPageFile) {
  for (const int files : {1, 0}) {
    ScratchDirectory scratch;
    // tmpfs counts its root directory among its files.
    const SmallDisk disk(scratch.path() / "disk",
                         "size=64k,nr_inodes=" + std::to_string(files + 1));
    if (!disk.mounted()) {
      GTEST_SKIP() << "no tmpfs mounted (it needs root)";
    }
    const std::string document = paged_document(2, 2);
    scratch.write("doc.txt", document);
    const std::string transcript = (scratch.path() / "transcript").string();
    const int status = run_built_program({.command = {(scratch.path() / "doc.txt").string()},
                                          .directory = disk.path(),
                                          .standard_output_path = transcript});
    EXPECT_EQ(status, 67) << files;
    EXPECT_EQ(read_path(transcript)->find(report("Too many files")), 2U) << "the report alone";
    EXPECT_EQ(read_path(disk.path() / "ODD.TXT"),
              files == 1 ? std::optional<std::string>("") : std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(disk.path() / "EVEN.TXT"));
  }
}

// Each page file may hold 10,000 bytes: ODD.TXT fails at the DOS write that passes the
// limit, keeping exactly the 10,000 bytes the host took, and the run ends there; EVEN.TXT,
// closed by the finishing, holds the even page of every pair before.
TEST(HostFaults, AFileSizeLimit) {
  ScratchDirectory scratch;
  constexpr std::size_t limit = 10000;
  const std::string document = paged_document(200, 8); // each page file about 60 KB
  scratch.write("doc.txt", document);
  const std::string transcript = (scratch.path() / "transcript").string();
  const int status = run_built_program({.command = {"doc.txt"},
                                        .directory = scratch.path(),
                                        .standard_output_path = transcript,
                                        .file_size_limit = rlim_t{limit}});
  const std::string output = *read_path(transcript);
  const testing::ModelRun model = model_split(model_lines(document, false));
  EXPECT_EQ(status, 61);
  EXPECT_EQ(occurrences(output, report("Disk full")), 1U) << output;
  const auto odd = scratch.read("ODD.TXT");
  EXPECT_EQ(odd, model.odd.substr(0, limit));
  const std::size_t whole_odd_pages = occurrences(odd.value_or(""), "\f\r\n");
  std::size_t even_end = 0;
  for (std::size_t page = 0; page < whole_odd_pages; ++page) {
    even_end = model.even.find("\f\r\n", even_end) + 3;
  }
  EXPECT_EQ(scratch.read("EVEN.TXT"), model.even.substr(0, even_end));
  EXPECT_EQ(scratch.read("doc.txt"), document);
}

// ODD.TXT as a link to /dev/full, a character device that takes nothing: the first line
// written to it is error 57; the finishing still closes EVEN.TXT, empty.
TEST(HostFaults, APageFileOnDevFull) {
  ScratchDirectory scratch;
  const std::string document = paged_document(4, 2);
  scratch.write("doc.txt", document);
  std::filesystem::create_symlink("/dev/full", scratch.path() / "ODD.TXT");
  const std::string transcript = (scratch.path() / "transcript").string();
  const int status = run_built_program(
      {.command = {"doc.txt"}, .directory = scratch.path(), .standard_output_path = transcript});
  const std::string output = *read_path(transcript);
  EXPECT_EQ(status, 57);
  EXPECT_EQ(occurrences(output, " in module VARLOSK "), 1U) << output;
  EXPECT_NE(output.find(".\r\n" + report("Device I/O error")), std::string::npos) << output;
  EXPECT_EQ(scratch.read("EVEN.TXT"), "");
}

// Standard output to a pipe whose reader takes one byte and leaves: the rest of the
// transcript is lost, the run goes on to complete page files and its own status. The
// document comes through a FIFO, so that the reader has left before the run writes on.
TEST(HostFaults, StandardOutputAPipeWhoseReaderLeaves) {
  for (const int pages : {4, 3}) {
    ScratchDirectory scratch;
    const std::string document = paged_document(pages, 3);
    const auto fifo = scratch.path() / "doc.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Pipe output;
    const pid_t child = start_built_program(
        {.command = {"doc.fifo"}, .directory = scratch.path(), .standard_output = output.ends[1]});
    output.close_write();
    const int writer = testing::open_fifo_for_writing(fifo.string(), child);
    ASSERT_GE(writer, 0);
    char first = 0;
    ASSERT_EQ(read(output.ends[0], &first, 1), 1);
    output.close_read();
    ASSERT_EQ(write(writer, document.data(), document.size()),
              static_cast<ssize_t>(document.size()));
    close(writer);
    const int status = wait_for(child);
    EXPECT_EQ(first, ' ') << "the banner's first byte";
    EXPECT_EQ(status, pages % 2 == 0 ? 0 : 62) << pages << " pages";
    expect_complete_page_files(scratch, document, std::to_string(pages) + " pages");
  }
}

TEST(HostFaults, StandardOutputDevNull) {
  ScratchDirectory scratch;
  const std::string document = paged_document(6, 5);
  scratch.write("doc.txt", document);
  EXPECT_EQ(run_built_program({.command = {"doc.txt"}, .directory = scratch.path()}), 0);
  expect_complete_page_files(scratch, document, "standard output on /dev/null");
}

// A run held in the middle of its document: standard output a pipe of one page that
// nobody reads, a document of one-line pages, so one dot per six bytes fills it.
class HeldRun {
public:
  HeldRun(const ScratchDirectory& scratch, const std::string& document) {
    scratch.write("doc.txt", document);
    if (fcntl(output_.ends[1], F_SETPIPE_SZ, 4096) < 0) {
      throw std::runtime_error("F_SETPIPE_SZ failed");
    }
    capacity_ = fcntl(output_.ends[1], F_GETPIPE_SZ);
    child_ = start_built_program(
        {.command = {"doc.txt"}, .directory = scratch.path(), .standard_output = output_.ends[1]});
    output_.close_write();
  }
  ~HeldRun() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      wait_for(child_);
    }
  }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Whether the program now waits for the full pipe.
  bool held() {
    for (int tries = 0; tries < 2000; ++tries) {
      int queued = 0;
      if (ioctl(output_.ends[0], FIONREAD, &queued) == 0 && queued >= capacity_) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Lets the run go on; its transcript and exit status.
  std::pair<std::string, int> finish() {
    std::string transcript = read_all(output_.ends[0]);
    const int status = wait_for(child_);
    child_ = -1;
    return {transcript, status};
  }

private:
  Pipe output_;
  int capacity_ = 0;
  pid_t child_ = -1;
};

std::string one_line_pages(std::size_t pages) {
  std::string text;
  for (std::size_t page = 0; page < pages; ++page) {
    text += "\f\r\n";
  }
  return text;
}

TEST(HostFaults, ADocumentRemovedWhileItIsRead) {
  ScratchDirectory scratch;
  const std::string document = one_line_pages(400000); // 1.2 MB, 200,000 pairs
  HeldRun run(scratch, document);
  ASSERT_TRUE(run.held());
  std::filesystem::remove(scratch.path() / "doc.txt");
  const auto [transcript, status] = run.finish();
  EXPECT_EQ(status, 0) << "the open document stays whole";
  const std::string progress = transcript.substr(transcript.find("Now processing DOC.TXT"));
  EXPECT_EQ(occurrences(progress, "."), 200000U + 2) << "a dot per pair, the name's and the "
                                                        "farewell's";
  EXPECT_NE(transcript.find("Thank you."), std::string::npos);
  const testing::ModelRun model = model_split(model_lines(document, false));
  EXPECT_EQ(scratch.read("ODD.TXT"), model.odd);
  EXPECT_EQ(scratch.read("EVEN.TXT"), model.even);
}

// Cut to nothing while it is read: the run ends where the bytes it had ran out, with page
// files of whole one-line pages, and the status follows the pages' parity.
TEST(HostFaults, ADocumentCutWhileItIsRead) {
  ScratchDirectory scratch;
  const std::string document = one_line_pages(400000);
  HeldRun run(scratch, document);
  ASSERT_TRUE(run.held());
  std::filesystem::resize_file(scratch.path() / "doc.txt", 0);
  const auto [transcript, status] = run.finish();
  const testing::ModelRun model = model_split(model_lines(document, false));
  const auto odd = scratch.read("ODD.TXT");
  const auto even = scratch.read("EVEN.TXT");
  ASSERT_TRUE(odd && even);
  EXPECT_TRUE(model.odd.starts_with(*odd));
  EXPECT_TRUE(model.even.starts_with(*even));
  EXPECT_LT(odd->size(), model.odd.size()) << "the run ends before the old end";
  // At least the pairs whose dots filled the pipe were read before the cut.
  EXPECT_GE(odd->size(), 3U * (4096 - 200)) << "every line read before the cut is written";
  const bool whole_pairs = odd->size() == even->size();
  EXPECT_TRUE(whole_pairs || odd->size() == even->size() + 3);
  EXPECT_EQ(status, whole_pairs ? 0 : 62);
  EXPECT_NE(transcript.find(whole_pairs ? "Thank you." : report("Input past end of file")),
            std::string::npos);
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(generator() & 0xFF);
  }
  return bytes;
}

// Megabytes of random bytes: as they are (the document ends at the first Ctrl-Z) and with
// every Ctrl-Z replaced, so that all of it is read.
TEST(HostFaults, ABinaryDocumentOfRandomBytes) {
  std::string whole = random_bytes(4 << 20, 20261222);
  std::string without_ctrl_z = whole;
  std::replace(without_ctrl_z.begin(), without_ctrl_z.end(), '\x1a', 'Z');
  for (const std::string* document : {&whole, &without_ctrl_z}) {
    ScratchDirectory scratch;
    scratch.write("doc.bin", *document);
    const std::string transcript = (scratch.path() / "transcript").string();
    const int status = run_built_program(
        {.command = {"doc.bin"}, .directory = scratch.path(), .standard_output_path = transcript});
    const testing::ModelRun model = model_split(model_lines(*document, false));
    EXPECT_EQ(status, model.normal_end ? 0 : 62);
    EXPECT_EQ(scratch.read("ODD.TXT"), model.odd);
    EXPECT_EQ(scratch.read("EVEN.TXT"), model.even);
    EXPECT_EQ(scratch.read("doc.bin"), *document);
  }
}

// A line may hold 32767 characters; one more is error 5.
TEST(HostFaults, TheLongestLineAndOnePast) {
  for (const std::size_t length : {32767U, 32768U}) {
    ScratchDirectory scratch;
    const std::string document = std::string(length - 1, 'x') + "\f\r\neven\f\r\n";
    scratch.write("doc.txt", document);
    const std::string transcript = (scratch.path() / "transcript").string();
    const int status = run_built_program(
        {.command = {"doc.txt"}, .directory = scratch.path(), .standard_output_path = transcript});
    const std::string output = *read_path(transcript);
    if (length == 32767) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(scratch.read("ODD.TXT"), std::string(80, 'x') + "\r\n");
      EXPECT_EQ(scratch.read("EVEN.TXT"), "even\f\r\n");
    } else {
      EXPECT_EQ(status, 5);
      EXPECT_NE(output.find(".\r\n" + report("Illegal function call")), std::string::npos)
          << output;
      EXPECT_EQ(scratch.read("ODD.TXT"), "");
      EXPECT_EQ(scratch.read("EVEN.TXT"), "");
    }
  }
}

// The error for a command line of the one byte `byte`, in a directory without such a file:
// the name rules and what DOS answers for it.
int status_for_one_byte(unsigned char byte) {
  if (byte == ' ' || byte == '\r') {
    return 52; // no name: blanks are skipped, and the tail ends at a CR
  }
  if (byte < 32 ||
      std::string_view("\"+,:;<=>[]|*?").find(static_cast<char>(byte)) != std::string_view::npos) {
    return 64;
  }
  if (byte == '.' || byte == '\\' || byte == '/') {
    return 75; // the working directory or the root: a directory, access denied
  }
  return 53;
}

// The byte values 1 to 255 in shards that run side by side: under valgrind one run of the
// program takes about half a second.
struct ByteValues {
  int first = 0;
  int last = 0;

  friend std::ostream& operator<<(std::ostream& out, const ByteValues& values) {
    return out << "bytes " << values.first << " to " << values.last;
  }
};

class CommandLineOfOneByte : public ::testing::TestWithParam<ByteValues> {};

TEST_P(CommandLineOfOneByte, EndsWithTheErrorOfTheNameRules) {
  ScratchDirectory scratch;
  const std::string transcript = (scratch.path() / "transcript").string();
  for (int value = GetParam().first; value <= GetParam().last; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const int status = run_built_program({.command = {std::string(1, static_cast<char>(byte))},
                                          .directory = scratch.path(),
                                          .standard_output_path = transcript});
    EXPECT_EQ(status, status_for_one_byte(byte)) << "byte " << value;
    EXPECT_FALSE(scratch.exists("ODD.TXT")) << "byte " << value;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryByteValue, CommandLineOfOneByte,
                         ::testing::Values(ByteValues{1, 32}, ByteValues{33, 64},
                                           ByteValues{65, 96}, ByteValues{97, 128},
                                           ByteValues{129, 160}, ByteValues{161, 192},
                                           ByteValues{193, 224}, ByteValues{225, 255}),
                         [](const ::testing::TestParamInfo<ByteValues>& info) {
                           return std::to_string(info.param.first) + "_to_" +
                                  std::to_string(info.param.last);
                         });

TEST(HostFaults, ACommandLineOfEveryByteValueAtOnce) {
  ScratchDirectory scratch;
  std::string every_byte;
  for (int value = 1; value <= 255; ++value) {
    every_byte += static_cast<char>(value);
  }
  EXPECT_EQ(run_built_program({.command = {every_byte}, .directory = scratch.path()}), 64)
      << "byte 1 is a control character";
}

// Long command lines: the command-line text is a string, at most 32767 characters, and
// past that error 5; within it, a name is cut to 8.3, and a canonical name past 128
// characters is error 64.
TEST(HostFaults, CommandLinesOf32767To100000Characters) {
  ScratchDirectory scratch;
  const std::string transcript = (scratch.path() / "transcript").string();
  std::string directories;
  for (int i = 0; i < 16383; ++i) {
    directories += "a\\";
  }
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string text;
  } cases[] = {
      {{std::string(100000, 'a')}, 5, "Illegal function call"},
      {std::vector<std::string>(50000, "b"), 5, "Illegal function call"}, // joined by blanks
      {{std::string(32768, 'a')}, 5, "Illegal function call"},
      {{std::string(32767, 'a')}, 53, "File not found"}, // AAAAAAAA.AAA
      {{directories + "a"}, 64, "Bad file name"},        // 32767 characters
  };
  for (const auto& c : cases) {
    const int status = run_built_program(
        {.command = c.arguments, .directory = scratch.path(), .standard_output_path = transcript});
    EXPECT_EQ(status, c.status) << c.text;
    const std::string output = *read_path(transcript);
    EXPECT_EQ(output.find(report(c.text)), 2U) << "the report alone: " << output.substr(0, 80);
  }
}

} // namespace
} // namespace varlosk::testing
