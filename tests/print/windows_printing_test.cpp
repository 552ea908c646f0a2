// varlosk-print.exe under wine, printing through the Windows print spooler: wine hands each
// GDI job to the tests' own cupsd through libcups, whose Generic PDF queues write it to a
// file. Each pass's PDF has one page for each page of the document it prints, showing that
// page's lines in its own characters on the queue's paper, and nothing is left behind.
//
// Wine learns the printers when the first process of a prefix loads the spooler, so the
// queues are all made, and never changed, before the prefix of these tests is: one print
// system and one prefix serve every test of the program.

#include "platform/code_page_437.h"
#include "platform/utf8.h"
#include "support/child_process.h"
#include "support/expected_sheets.h"
#include "support/pdf_text.h"
#include "support/private_cupsd.h"
#include "support/scratch_directory.h"
#include "support/tmux_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace varlosk::testing {
namespace {

const std::string wine_session = VARLOSK_SOURCE_DIR "/tests/windows/wine-session";

// The Windows build tree, whose varlosk-print.exe has its varlosk.exe beside it.
std::filesystem::path windows_build() {
  const char* tree = std::getenv("VARLOSK_WINDOWS_BUILD");
  return tree == nullptr ? std::filesystem::path() : std::filesystem::path(tree);
}

// The print system and the prefix, made once for all the tests.
struct PrintWorld {
  PrivateCupsd cupsd;
  std::unique_ptr<ScratchDirectory> prefix_home;
  std::string failure;

  PrintWorld() {
    if (!cupsd.failure().empty()) {
      failure = "the private cupsd cannot start: " + cupsd.failure();
      return;
    }
    for (const auto& [queue, media, page_size] : {std::tuple{"a4", "iso_a4_210x297mm", "A4"},
                                                  {"letter", "na_letter_8.5x11in", "Letter"},
                                                  {"refusing", "iso_a4_210x297mm", "A4"}}) {
      if (const std::string error = cupsd.add_queue(queue, media, page_size); !error.empty()) {
        failure = error;
        return;
      }
    }
    const CommandResult refused = run_command({"cupsreject", "refusing"}, cupsd.environment());
    if (!cupsd.make_default("a4").empty() || refused.status != 0) {
      failure = "the queues cannot be set up: " + refused.output;
      return;
    }
    prefix_home = std::make_unique<ScratchDirectory>(windows_build(), "print-wine-");
    const CommandResult started = run_command(
        {wine_session, "start", prefix_home->path().string(), "--this-user"}, cupsd.environment());
    if (started.status != 0) {
      failure = "wine-session start: " + started.output;
    }
  }
  ~PrintWorld() {
    if (prefix_home) {
      run_command({wine_session, "stop", prefix_home->path().string(), "--this-user"},
                  cupsd.environment());
    }
  }
  PrintWorld(const PrintWorld&) = delete;
  PrintWorld& operator=(const PrintWorld&) = delete;

  [[nodiscard]] std::vector<std::string> environment() const {
    std::vector<std::string> settings = cupsd.environment();
    settings.push_back("WINEPREFIX=" + (prefix_home->path() / "wine").string());
    settings.push_back("WINEDEBUG=-all");
    return settings;
  }

  // The folders varlosk-print.exe left in Windows' temporary folders.
  [[nodiscard]] std::vector<std::string> work_folders_left() const {
    std::vector<std::string> left;
    const auto users = prefix_home->path() / "wine/drive_c/users";
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(users, error);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
      if (entry->path().filename().string().starts_with("varlosk-print-")) {
        left.push_back(entry->path().string());
      }
    }
    return left;
  }
};

// Ran from one text to the next of a document: CR LF line ends.
std::string crlf_pages(const std::vector<std::vector<std::string>>& pages) {
  std::string document;
  for (const auto& page : pages) {
    for (std::size_t line = 0; line < page.size(); ++line) {
      document += page[line] + (line + 1 == page.size() ? "\f" : "") + "\r\n";
    }
  }
  return document;
}

struct WindowsPrintCase {
  std::string name;
  std::string document;
  std::vector<std::string> switches;
  // Each page's sheet, in UTF-8; empty: expected_sheets() of the document.
  std::vector<std::vector<std::string>> sheets = {};
  // The queue the jobs go to, and its paper in points.
  std::string queue = "a4";
  std::pair<double, double> paper = {595, 842};
  // The pages of each pass, in the order printed.
  std::vector<std::size_t> odd = {};
  std::vector<std::size_t> even = {};
  // A line the program says; empty: nothing checked.
  std::string said = {};
};

std::ostream& operator<<(std::ostream& out, const WindowsPrintCase& print_case) {
  return out << print_case.name;
}

std::string numbered_lines(int count) {
  std::string lines;
  for (int line = 1; line <= count; ++line) {
    lines += "Line " + std::to_string(line) + (line == count ? "\f" : "") + "\r\n";
  }
  return lines;
}

// The guide in the Windows ZIP, and its sheets: it is written in the PC's code page.
std::string windows_guide() {
  std::ifstream in(VARLOSK_SOURCE_DIR "/packaging/windows/sample.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<std::string>> code_page_437_sheets(const std::string& document) {
  std::vector<std::vector<std::string>> sheets = expected_sheets(document);
  for (auto& sheet : sheets) {
    for (std::string& line : sheet) {
      std::string text;
      for (char byte : line) {
        utf8::append(text, code_page_437[static_cast<unsigned char>(byte)]);
      }
      line = text;
    }
  }
  return sheets;
}

std::vector<WindowsPrintCase> print_cases() {
  std::vector<WindowsPrintCase> cases;
  // The first example of the guide itself: varlosk-print SAMPLE.TXT.
  cases.push_back({.name = "the_windows_guide",
                   .document = windows_guide(),
                   .switches = {},
                   .sheets = code_page_437_sheets(windows_guide()),
                   .odd = {1, 3, 5, 7, 9, 11},
                   .even = {2, 4, 6, 8, 10, 12},
                   .said = "varlosk-print: printing the odd pages, 6 sheets\r\n"
                           "When all 6 sheets are printed, turn the stack over and put it back "
                           "in the\r\npaper tray, so that page 2, printed first, goes on the "
                           "back of page 1.\r\n"});
  // The PC's box drawing and its shapes for control bytes, as the document's bytes show
  // on the screen: CP437, since the page files are not UTF-8.
  cases.push_back({.name = "code_page_437_glyphs",
                   .document = "Page 1 \xC9\xCD\xCD\xBB\r\n\xBA \x01 \xBA \xF1\r\n\f\r\n"
                               "Page 2 \xC8\xCD\xCD\xBC\r\n\f\r\nPage 3\r\n\f\r\n",
                   .switches = {},
                   .sheets = {{"Page 1 ╔══╗", "║ ☺ ║ ±"}, {"Page 2 ╚══╝"}, {"Page 3"}},
                   .odd = {1, 3},
                   .even = {2}});
  cases.push_back({.name = "utf8_on_letter_named_with_d",
                   .document = crlf_pages({{"Größe ±", "naïve café"}, {"Seite zwei"}}),
                   .switches = {"/D:letter"},
                   .sheets = {{"Größe ±", "naïve café"}, {"Seite zwei"}},
                   .queue = "letter",
                   .paper = {612, 792},
                   .odd = {1},
                   .even = {2}});
  cases.push_back({.name = "unix_text_even_pages_reversed",
                   .document = "one\n\f\ntwo\n\f\nthree\n\f\nfour\n\f\n",
                   .switches = {"/r"},
                   .sheets = {{"one"}, {"two"}, {"three"}, {"four"}},
                   .odd = {1, 3},
                   .even = {4, 2}});
  cases.push_back({.name = "a_page_list_widened_to_sheets",
                   .document = crlf_pages({{"p1"}, {"p2"}, {"p3"}, {"p4"}, {"p5"}, {"p6"}}),
                   .switches = {"/P:4"},
                   .odd = {3},
                   .even = {4},
                   .said = "varlosk-print: printing the odd pages of 3-4, 1 sheet"});
  cases.push_back({.name = "a_long_page_printed_smaller",
                   .document = numbered_lines(150) + "back\r\n\f\r\n",
                   .switches = {},
                   .odd = {1},
                   .even = {2},
                   .said = "varlosk-print: page 1 has 150 lines: they print at"});
  return cases;
}

class WindowsPrinting : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!windows_build().empty()) {
      world_ = new PrintWorld;
    }
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  void SetUp() override {
    if (world_ == nullptr) {
      GTEST_SKIP() << "VARLOSK_WINDOWS_BUILD names no Windows build tree";
    }
    ASSERT_EQ(world_->failure, "");
    std::filesystem::create_directories(user_.path() / "user");
  }

  void TearDown() override {
    if (world_ != nullptr) {
      EXPECT_EQ(world_->work_folders_left(), std::vector<std::string>{});
    }
  }

  [[nodiscard]] std::vector<std::string> print_command(const std::vector<std::string>& switches,
                                                       const std::string& document) const {
    std::vector<std::string> command{"wine", (windows_build() / "varlosk-print.exe").string()};
    command.insert(command.end(), switches.begin(), switches.end());
    command.push_back(document);
    return command;
  }

  // varlosk-print.exe on a document in the user's folder, without a console: its standard
  // input is a pipe that answer() writes to.
  class PrintRun {
  public:
    PrintRun(const WindowsPrinting& test, const std::vector<std::string>& switches,
             const std::string& document)
        : output_(test.user_.file("said.txt")) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
      }
      CommandSetUp set_up;
      set_up.command = test.print_command(switches, document);
      set_up.environment = world_->environment();
      set_up.directory = (test.user_.path() / "user").string();
      set_up.standard_input = ends[0];
      set_up.standard_output_path = output_;
      set_up.error_with_output = true;
      set_up.new_session = true;
      child_ = start_command(set_up);
      close(ends[0]);
      input_ = ends[1];
    }
    ~PrintRun() {
      answer("");
      if (child_ > 0) {
        kill(child_, SIGKILL);
        wait_for(child_);
      }
    }
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

    // Types `text` as the answer, and ends the input.
    void answer(std::string_view text) {
      if (input_ == -1) {
        return;
      }
      if (!text.empty() && write(input_, text.data(), text.size()) < 0) {
        ADD_FAILURE() << "the answer could not be written";
      }
      close(input_);
      input_ = -1;
    }

    // Its status and what it said, once it has ended.
    CommandResult finish() {
      answer("");
      CommandResult result;
      result.status = wait_for(child_);
      child_ = -1;
      std::ifstream in(output_, std::ios::binary);
      result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return result;
    }

  private:
    std::string output_;
    pid_t child_ = -1;
    int input_ = -1;
  };

  // The next job of `queue`, as its PDF's path.
  std::optional<std::string> next_job(const std::string& queue) {
    const std::optional<std::string> pdf = world_->cupsd.take_output(queue);
    if (!pdf) {
      ADD_FAILURE() << world_->cupsd.output_failure();
      return std::nullopt;
    }
    return user_.write("job-" + std::to_string(++jobs_) + ".pdf", *pdf);
  }

  // Checks that the job's PDF shows `pages` of `sheets`, one a page, on `paper`.
  void expect_pass(const std::string& pdf, const std::vector<std::size_t>& pages,
                   const std::vector<std::vector<std::string>>& sheets,
                   std::pair<double, double> paper) {
    std::vector<std::vector<std::string>> wanted;
    for (std::size_t page : pages) {
      ASSERT_LE(page, sheets.size());
      // The PDF shows no blank line, nor the blanks at either end of a line.
      auto& lines = wanted.emplace_back();
      for (const std::string& line : sheets[page - 1]) {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos) {
          lines.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
        }
      }
    }
    EXPECT_EQ(pdf_page_count(pdf), static_cast<int>(pages.size()));
    EXPECT_EQ(pdf_page_lines(pdf, nullptr), wanted);
    for (const PdfTextExtent& extent : pdf_text_extents(pdf)) {
      EXPECT_NEAR(extent.paper_width, paper.first, 1.0);
      EXPECT_NEAR(extent.paper_height, paper.second, 1.0);
      // Never closer than a quarter inch to an edge.
      EXPECT_GE(extent.left, 18.0);
      EXPECT_GE(extent.top, 18.0);
      EXPECT_LE(extent.right, extent.paper_width - 18.0);
      EXPECT_LE(extent.bottom, extent.paper_height - 18.0);
    }
  }

  static PrintWorld* world_;
  ScratchDirectory user_;
  int jobs_ = 0;
};

PrintWorld* WindowsPrinting::world_ = nullptr;

class WindowsPrintCases : public WindowsPrinting,
                          public ::testing::WithParamInterface<WindowsPrintCase> {};

TEST_P(WindowsPrintCases, EachPageOfTheDocumentPrintsOnASheetOfItsOwn) {
  const WindowsPrintCase& print_case = GetParam();
  user_.write("user/DOC.TXT", print_case.document);
  PrintRun run(*this, print_case.switches, "DOC.TXT");
  const auto sheets =
      print_case.sheets.empty() ? expected_sheets(print_case.document) : print_case.sheets;
  const std::optional<std::string> odd = next_job(print_case.queue);
  ASSERT_TRUE(odd.has_value());
  expect_pass(*odd, print_case.odd, sheets, print_case.paper);
  run.answer("\r\n");
  const CommandResult printed = run.finish();
  ASSERT_EQ(printed.status, 0) << printed.output;
  if (!print_case.said.empty()) {
    EXPECT_NE(printed.output.find(print_case.said), std::string::npos) << printed.output;
  }
  const std::optional<std::string> even = next_job(print_case.queue);
  ASSERT_TRUE(even.has_value());
  expect_pass(*even, print_case.even, sheets, print_case.paper);
  // The user's folder holds the document alone, as it was.
  EXPECT_EQ(user_.read("user/DOC.TXT"), print_case.document);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(user_.path() / "user"),
                          std::filesystem::directory_iterator()),
            1);
}

INSTANTIATE_TEST_SUITE_P(Documents, WindowsPrintCases, ::testing::ValuesIn(print_cases()),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  std::vector<std::string> switches;
  std::string document;
  int status;
  std::vector<std::string> said;
};

TEST_F(WindowsPrinting, FailuresEndWithAStatusAndSayWhatFailedInWords) {
  user_.write("user/DOC.TXT", crlf_pages({{"one"}, {"two"}}));
  const std::vector<FailureCase> cases{
      {"unknown printer",
       {"/D:nosuch"},
       "DOC.TXT",
       1,
       {"varlosk-print: cannot use the printer \"nosuch\": "}},
      {"a queue that refuses jobs",
       {"/D:refusing"},
       "DOC.TXT",
       1,
       {"varlosk-print: the print spooler did not print the job: ",
        "varlosk-print: the odd pages were not printed on \"refusing\""}},
      {"missing document", {}, "NONE.TXT", 1, {"varlosk-print: unable to access \"NONE.TXT\" - "}},
      {"unknown switch", {"/X"}, "DOC.TXT", 1, {"varlosk-print: unknown switch \"/X\""}},
      {"unknown character set",
       {"/C:KLINGON"},
       "DOC.TXT",
       1,
       {"varlosk-print: unknown character set \"KLINGON\""}},
      // A document without a last form feed: varlosk's own status and report.
      {"last page not ended", {}, "OPEN.TXT", 62, {"varlosk-print: varlosk could not split"}},
  };
  user_.write("user/OPEN.TXT", "one\r\n\f\r\ntwo\r\n");
  const std::size_t printed = world_->cupsd.completed_jobs("a4");
  for (const FailureCase& failure : cases) {
    SCOPED_TRACE(failure.name);
    PrintRun run(*this, failure.switches, failure.document);
    run.answer("\r\n");
    const CommandResult ran = run.finish();
    EXPECT_EQ(ran.status, failure.status) << ran.output;
    for (const std::string& line : failure.said) {
      EXPECT_NE(ran.output.find(line), std::string::npos) << ran.output;
    }
  }
  // Nothing reached a queue.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(world_->cupsd.completed_jobs("a4"), printed);
  EXPECT_EQ(world_->cupsd.completed_jobs("refusing"), 0u);
}

// Standard input ended without a line, and no console to ask in: the odd pages went, the
// even pages do not, and the message says how to print these sheets again.
TEST_F(WindowsPrinting, NoAnswerLeavesTheEvenPagesAndSaysHowToPrintThemAgain) {
  user_.write("user/DOC.TXT", crlf_pages({{"one"}, {"two"}, {"three"}, {"four"}}));
  PrintRun run(*this, {"/P:3"}, "DOC.TXT");
  ASSERT_TRUE(next_job("a4").has_value());
  run.answer("");
  const CommandResult ended = run.finish();
  EXPECT_EQ(ended.status, 1);
  for (const char* line : {"varlosk-print: no answer; the even pages were not printed\r\n",
                           "varlosk-print: run it in a console window to be asked; /P:3-4 "
                           "prints these sheets again\r\n"}) {
    EXPECT_NE(ended.output.find(line), std::string::npos) << ended.output;
  }
}

// /? and --version are the whole command line, as varlosk.exe's; no line of the help wraps
// on an 80-column console.
TEST_F(WindowsPrinting, HelpAndVersionNeedNoPrinter) {
  PrintRun help(*this, {}, "/?");
  const CommandResult helped = help.finish();
  EXPECT_EQ(helped.status, 0);
  EXPECT_TRUE(helped.output.starts_with("Usage: varlosk-print [/D:printer] [/P:page-list]"))
      << helped.output;
  std::istringstream lines(helped.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.ends_with("\r")) << line;
    EXPECT_LE(line.size(), 80u) << line; // 79 characters and the CR
  }
  PrintRun version(*this, {}, "--version");
  const CommandResult told = version.finish();
  EXPECT_EQ(told.status, 0);
  EXPECT_EQ(told.output, "varlosk-print " VARLOSK_VERSION "\r\n");
}

bool shows(const testing::PaneState& state, const std::string& line) {
  return std::find(state.rows.begin(), state.rows.end(), line) != state.rows.end();
}

constexpr const char* question = "Press Enter to print the even pages (1 sheet), or n to stop:";

class WindowsPrintConsole : public WindowsPrinting {
protected:
  // varlosk-print.exe in a console: wine gives a program one on a terminal.
  std::unique_ptr<testing::TmuxPane> start() {
    user_.write("user/DOC.TXT", crlf_pages({{"one"}, {"two"}, {"three"}}));
    testing::PaneOptions options;
    options.working_directory = (user_.path() / "user").string();
    options.environment = world_->environment();
    // As a job of its own in the terminal's foreground, as an interactive shell runs it:
    // Ctrl-C reaches it alone.
    std::vector<std::string> command{"bash", "--norc", "--noprofile", "-i", "-c", "\"$0\" \"$@\""};
    const std::vector<std::string> print = print_command({"/D:letter"}, "DOC.TXT");
    command.insert(command.end(), print.begin(), print.end());
    auto pane = std::make_unique<testing::TmuxPane>(command, options);
    const testing::PaneState asked =
        pane->wait_until([](const testing::PaneState& state) { return shows(state, question); });
    EXPECT_TRUE(shows(asked, question)) << ::testing::PrintToString(asked.rows);
    EXPECT_TRUE(shows(asked, "When all 2 sheets are printed, take out the sheet of page 3: it "
                             "has no back."))
        << ::testing::PrintToString(asked.rows);
    return pane;
  }
};

TEST_F(WindowsPrintConsole, EnterInTheConsolePrintsTheEvenPages) {
  auto pane = start();
  const std::optional<std::string> odd = next_job("letter");
  ASSERT_TRUE(odd.has_value());
  expect_pass(*odd, {1, 3}, {{"one"}, {"two"}, {"three"}}, {612, 792});
  pane->type("\r");
  EXPECT_EQ(pane->wait_for_exit(), 0);
  EXPECT_TRUE(shows(pane->state(), "varlosk-print: printing the even pages, 1 sheet"))
      << ::testing::PrintToString(pane->state().rows);
  const std::optional<std::string> even = next_job("letter");
  ASSERT_TRUE(even.has_value());
  expect_pass(*even, {2}, {{"one"}, {"two"}, {"three"}}, {612, 792});
}

TEST_F(WindowsPrintConsole, CtrlCAtTheQuestionPrintsNothingMore) {
  auto pane = start();
  ASSERT_TRUE(next_job("letter").has_value());
  const std::size_t printed = world_->cupsd.completed_jobs("letter");
  pane->type("\x03");
  EXPECT_EQ(pane->wait_for_exit(), 1);
  EXPECT_TRUE(shows(pane->state(), "varlosk-print: stopped; nothing more was printed"))
      << ::testing::PrintToString(pane->state().rows);
  // Long enough for a job that was sent to reach the queue.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(world_->cupsd.completed_jobs("letter"), printed);
  EXPECT_EQ(run_command({"lpstat", "-o", "letter"}, world_->cupsd.environment()).output, "");
}

} // namespace
} // namespace varlosk::testing
