// varlosk.exe under wine as a Windows user meets it: drive letters before relative names,
// the run-time's device names beside Windows' own, the keyboard device on the console, a
// pipe closed early, and the report's segment from run to run. The runs work in scratch
// directories on wine's drive C:, so that C: is the current drive.

#include "support/command_run.h"
#include "support/program_run.h"
#include "support/tmux_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varlosk {
namespace {

using testing::banner;
using testing::program_under_test;
using testing::ProgramOptions;
using testing::report;
using testing::run_program;
using testing::ScratchDirectory;
using testing::windows_build;
using testing::without_locations;

const std::string run_under_wine = VARLOSK_SOURCE_DIR "/tests/windows/run-under-wine";
const std::string farewell = "Thank you.\r\n \r\n";
// Far longer than any run here takes: a run still going then waits for ever.
constexpr std::chrono::seconds hang_limit{20};

ProgramOptions limited(std::optional<std::size_t> pipe_closed_after = std::nullopt) {
  ProgramOptions options;
  options.pipe_closed_after = pipe_closed_after;
  options.time_limit = hang_limit;
  return options;
}

// `count` pages whose lines name `label`, each page ended by a form feed line.
std::string document(const std::string& label, int first, int last, int step = 1) {
  std::string text;
  for (int n = first; n <= last; n += step) {
    text += label + " page " + std::to_string(n) + "\r\n\f\r\n";
  }
  return text;
}

// The host directory that is wine's C:\, as wine itself names it.
std::filesystem::path wine_drive_c() {
  ScratchDirectory here;
  const auto answer = run_program(run_under_wine, {"winepath", "-u", "C:\\"}, here.path());
  std::string path = answer.output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
    path.pop_back();
  }
  return path;
}

class WindowsUser : public ::testing::Test {
protected:
  void SetUp() override {
    if (windows_build().empty()) {
      GTEST_SKIP() << "no Windows build tree given (VARLOSK_WINDOWS_BUILD)";
    }
    drive_c_ = wine_drive_c();
    ASSERT_TRUE(std::filesystem::is_directory(drive_c_)) << "wine's C: is " << drive_c_;
  }

  std::filesystem::path drive_c_;
};

TEST_F(WindowsUser, DriveLettersBeforeRelativeNamesAndDeviceNames) {
  const std::string here = document("here", 1, 2);
  const std::string below = document("below", 1, 4);
  const std::string earlier_pages = "earlier pages\r\n";
  const struct {
    const char* why;
    std::vector<std::string> arguments;
    int status;
    std::string transcript;
    std::string odd;
  } cases[] = {
      {"C: before a name: the current directory",
       {"C:x.txt"},
       0,
       banner("C:X.TXT") + ". \r\n" + farewell,
       document("here", 1, 1)},
      {"the same file without the drive",
       {"x.txt"},
       0,
       banner("X.TXT") + ". \r\n" + farewell,
       document("here", 1, 1)},
      {"C: before a relative path",
       {"C:sub\\x.txt"},
       0,
       banner("C:SUB\\X.TXT") + ".. \r\n" + farewell,
       document("below", 1, 3, 2)},
      {"C: before a page file's name",
       {"C:ODD.TXT"},
       55,
       report("File already open"),
       earlier_pages},
      {"a printer of the run-time", {"LPT1:"}, 54, report("Bad file mode"), earlier_pages},
      {"a serial port of the run-time", {"COM1:"}, 68, report("Device unavailable"), earlier_pages},
      {"the other serial port", {"com2:"}, 68, report("Device unavailable"), earlier_pages},
      {"Windows' serial port is no file", {"COM1"}, 53, report("File not found"), earlier_pages},
      {"nor is Windows' console", {"con"}, 53, report("File not found"), earlier_pages},
      {"nor its input", {"sub\\CONIN$"}, 53, report("File not found"), earlier_pages},
      {"Windows' printer is no file",
       {"sub\\lpt2.txt"},
       53,
       report("File not found"),
       earlier_pages},
  };
  for (const auto& c : cases) {
    ScratchDirectory scratch(drive_c_);
    scratch.write("x.txt", here);
    scratch.write("sub/x.txt", below);
    scratch.write("ODD.TXT", earlier_pages);
    const auto result = run_program(program_under_test(), c.arguments, scratch.path(), limited());
    EXPECT_EQ(result.status, c.status) << c.why;
    EXPECT_EQ(without_locations(result.output), c.transcript) << c.why;
    EXPECT_EQ(scratch.read("ODD.TXT"), c.odd) << c.why;
  }
}

// The ZIP unpacked into C:\Tools, as README.TXT says: the first worked example of the
// README and of the manual run as written, in the folders they show.
TEST_F(WindowsUser, TheTextsFirstExamplesRunFromTheUnpackedFolder) {
  const std::filesystem::path zip =
      std::filesystem::path(windows_build()) / ("varlosk-" VARLOSK_VERSION "-win64.zip");
  ASSERT_TRUE(std::filesystem::exists(zip)) << zip;
  const std::filesystem::path tools = drive_c_ / "Tools";
  ASSERT_FALSE(std::filesystem::exists(tools)) << "C:\\Tools is not the test's to use";
  const std::filesystem::path ann = drive_c_ / "users" / "ann";
  ASSERT_FALSE(std::filesystem::exists(ann)) << "C:\\Users\\ann is not the test's to use";
  struct RemovedAfter {
    std::vector<std::filesystem::path> paths;
    ~RemovedAfter() {
      for (const auto& path : paths) {
        std::filesystem::remove_all(path);
      }
    }
  } removed{{tools, ann}};
  std::filesystem::create_directories(tools);
  ASSERT_EQ(
      testing::run_command({"cmake", "-E", "tar", "xf", zip.string()}, {}, tools.string()).status,
      0);
  const std::filesystem::path program = tools / "varlosk" / "varlosk.exe";
  ASSERT_TRUE(std::filesystem::exists(program));

  // README.TXT: C:\Users\ann\Documents> C:\Tools\varlosk\varlosk.exe report.txt
  std::filesystem::create_directories(ann / "Documents");
  {
    std::ofstream(ann / "Documents" / "report.txt", std::ios::binary) << document("report", 1, 16);
  }
  const auto readme = run_program(program.string(), {"report.txt"}, ann / "Documents", limited());
  EXPECT_EQ(readme.status, 0);
  EXPECT_EQ(without_locations(readme.output), banner("REPORT.TXT") + "........ \r\n" + farewell);

  // VARLOSK.TXT: C:\Users\ann\trial> varlosk C:\Tools\varlosk\SAMPLE.TXT, with the folder on
  // PATH; the guide has 12 pages.
  std::filesystem::create_directories(ann / "trial");
  const auto manual =
      run_program(program.string(), {"C:\\Tools\\varlosk\\SAMPLE.TXT"}, ann / "trial", limited());
  EXPECT_EQ(manual.status, 0);
  EXPECT_EQ(without_locations(manual.output),
            banner("C:\\TOOLS\\VARLOSK\\SAMPLE.TXT") + "...... \r\n" + farewell);
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(ann / "trial")) {
    written.insert(entry.path().filename().string());
  }
  EXPECT_EQ(written, (std::set<std::string>{"EVEN.TXT", "ODD.TXT"}));
}

// A network path, or one of Windows' \\?\ paths, is no DOS name: even the path of a file
// that exists is not found, and the texts say to name the file through a drive letter.
TEST_F(WindowsUser, NetworkAndLongPrefixPathsAreNoDosNames) {
  ScratchDirectory scratch(drive_c_);
  scratch.write("x.txt", document("here", 1, 2));
  const std::string windows_path =
      "C:\\" + std::filesystem::relative(scratch.path(), drive_c_).string() + "\\x.txt";
  for (const std::string& path :
       {"\\\\?\\" + windows_path, std::string("\\\\server\\share\\x.txt")}) {
    const auto result = run_program(program_under_test(), {path}, scratch.path(), limited());
    EXPECT_EQ(result.status, 76) << path;
    EXPECT_EQ(without_locations(result.output), report("Path not found")) << path;
  }
}

TEST_F(WindowsUser, HelpAndVersionAreTheWholeCommandLine) {
  const std::string usage_start = "Usage: varlosk DOCUMENT\r\n";
  const std::string manual_line = "The manual is VARLOSK.TXT, beside varlosk.exe.\r\n";
  const struct {
    std::vector<std::string> arguments;
    // A file of the line's name in the current directory.
    bool file_exists;
    int status;
    std::string output_start;
  } cases[] = {
      {{"/?"}, false, 0, usage_start},
      {{"--help"}, false, 0, usage_start},
      {{"--version"}, false, 0, "varlosk " VARLOSK_VERSION "\r\n"},
      // A file of that name is a document like any other (shown by its short name).
      {{"--help"}, true, 0, banner("--HELP").substr(0, 11)},
      {{"--version"}, true, 0, banner("--VERSION").substr(0, 11)},
      // A second word, or another spelling, makes the line a name.
      {{"--help", "x"}, false, 53, "\r\nFile not found"},
      {{"/H"}, false, 53, "\r\nFile not found"},
      {{"-?"}, false, 64, "\r\nBad file name"},
  };
  for (const auto& c : cases) {
    ScratchDirectory scratch(drive_c_);
    const std::string line = c.arguments.size() == 1 ? c.arguments[0] : "";
    if (c.file_exists) {
      scratch.write(line, document("named", 1, 2));
    }
    const auto result = run_program(program_under_test(), c.arguments, scratch.path(), limited());
    EXPECT_EQ(result.status, c.status) << line;
    EXPECT_EQ(result.output.substr(0, c.output_start.size()), c.output_start) << line;
    EXPECT_EQ(scratch.read("ODD.TXT"),
              c.file_exists ? std::optional(document("named", 1, 1)) : std::nullopt)
        << line;
    if (c.output_start == usage_start) {
      EXPECT_TRUE(result.output.ends_with(manual_line)) << result.output;
    }
  }
}

TEST_F(WindowsUser, APipeClosedEarlyLosesOnlyTheTranscript) {
  constexpr int page_count = 2000;
  ScratchDirectory scratch(drive_c_);
  scratch.write("big.txt", document("big", 1, page_count));
  const auto result = run_program(program_under_test(), {"big.txt"}, scratch.path(), limited(200));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.size(), 200U);
  // Compared whole, told by their sizes: a page file cut short is a long text.
  for (const auto& [name, first] : {std::pair{"ODD.TXT", 1}, std::pair{"EVEN.TXT", 2}}) {
    const std::string expected = document("big", first, page_count, 2);
    const std::string written = scratch.read(name).value_or("");
    EXPECT_TRUE(written == expected)
        << name << " holds " << written.size() << " bytes of " << expected.size();
  }
}

TEST_F(WindowsUser, TheReportSegmentChangesFromRunToRun) {
  ScratchDirectory scratch(drive_c_);
  std::set<std::string> segments;
  std::set<std::string> offsets;
  for (int run = 0; run < 5; ++run) {
    const auto result = run_program(program_under_test(), {"missing.txt"}, scratch.path());
    ASSERT_EQ(result.status, 53);
    const auto at = result.output.find(" at address ");
    ASSERT_NE(at, std::string::npos) << result.output;
    segments.insert(result.output.substr(at + 12, 4));
    offsets.insert(result.output.substr(at + 17, 4));
  }
  // Five random segments of 16 bits: three alike by chance is rarer than one in a million.
  EXPECT_GE(segments.size(), 3U);
  EXPECT_EQ(offsets.size(), 1U) << "one call site, one offset";
}

// Whether the pane's terminal comes to read keys one by one, without echo, by the
// deadline.
bool terminal_goes_raw(const testing::TmuxPane& pane) {
  const int terminal = open(pane.display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  const auto give_up = std::chrono::steady_clock::now() + testing::pane_deadline;
  termios modes{};
  bool raw = false;
  while (terminal >= 0 && !raw && std::chrono::steady_clock::now() < give_up) {
    raw = tcgetattr(terminal, &modes) == 0 && (modes.c_lflag & (ICANON | ECHO)) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (terminal >= 0) {
    close(terminal);
  }
  return raw;
}

TEST_F(WindowsUser, TheKeyboardDeviceReadsTheConsole) {
  ScratchDirectory scratch(drive_c_);
  testing::PaneOptions options;
  options.working_directory = scratch.path();
  testing::TmuxPane pane({run_under_wine, program_under_test(), "KYBD:"}, options);
  const auto shows = [](const testing::PaneState& state, std::string_view text) {
    for (const std::string& row : state.rows) {
      if (row.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  // Wine takes the terminal raw once the program waits for a key; keys typed before
  // that meet the terminal's own line rules (a CR arrives as a line feed).
  ASSERT_TRUE(shows(pane.wait_until([&](const auto& state) { return shows(state, "."); }), "."));
  ASSERT_TRUE(terminal_goes_raw(pane)) << "the program never waited for a key";
  pane.type("odd\f\reven\f\r");
  const testing::PaneState state =
      pane.wait_until([&](const auto& s) { return shows(s, "Hit any key"); });
  ASSERT_TRUE(shows(state, "Illegal function call")) << "the keyboard's end check";
  // The key prompt pauses before it empties the keyboard buffer: a key that comes
  // meanwhile is emptied out with it, and typed again.
  std::optional<int> status;
  for (int attempt = 0; attempt < 10 && !status; ++attempt) {
    pane.type("k");
    status = pane.wait_for_exit(std::chrono::milliseconds(2000));
  }
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 5);
  EXPECT_EQ(scratch.read("ODD.TXT"), "odd\f\r\n");
  EXPECT_EQ(scratch.read("EVEN.TXT"), "even\f\r\n");
}

// Two runs at once in one folder: the first, reading the keyboard, holds its page files;
// the second is refused with 70 before it changes them, and the first then ends with its
// own pages in them.
TEST_F(WindowsUser, ARunWhosePageFilesAnotherRunHoldsIsRefused) {
  ScratchDirectory scratch(drive_c_);
  scratch.write("short.txt", document("short", 1, 4));
  testing::PaneOptions options;
  options.working_directory = scratch.path();
  testing::TmuxPane pane({run_under_wine, program_under_test(), "KYBD:"}, options);
  const auto shows = [](const testing::PaneState& state, std::string_view text) {
    return std::any_of(state.rows.begin(), state.rows.end(),
                       [&](const std::string& row) { return row.find(text) != std::string::npos; });
  };
  ASSERT_TRUE(shows(pane.wait_until([&](const auto& state) { return shows(state, "."); }), "."));
  ASSERT_TRUE(terminal_goes_raw(pane)) << "the first run never waited for a key";

  const auto second = run_program(program_under_test(), {"short.txt"}, scratch.path(), limited());
  EXPECT_EQ(second.status, 70);
  EXPECT_EQ(without_locations(second.output), report("Permission denied"));
  EXPECT_EQ(scratch.read("ODD.TXT"), "") << "the second run changed the held file";

  pane.type("odd\f\reven\f\r");
  ASSERT_TRUE(shows(pane.wait_until([&](const auto& s) { return shows(s, "Hit any key"); }),
                    "Hit any key"));
  std::optional<int> status;
  for (int attempt = 0; attempt < 10 && !status; ++attempt) {
    pane.type("k");
    status = pane.wait_for_exit(std::chrono::milliseconds(2000));
  }
  ASSERT_TRUE(status.has_value()) << "the first run did not end";
  EXPECT_EQ(scratch.read("ODD.TXT"), "odd\f\r\n");
  EXPECT_EQ(scratch.read("EVEN.TXT"), "even\f\r\n");
}

} // namespace
} // namespace varlosk
