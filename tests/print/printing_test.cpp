// varlosk-print and the README's plain lp recipe through a print system of the test's
// own: each pass's PDF has one page for each of its pages of the document, showing that
// page's lines in order, none wrapped, in their own characters, inside the paper's margins,
// and the user's directory is left as it was.

#include "support/child_process.h"
#include "support/expected_sheets.h"
#include "support/pdf_text.h"
#include "support/private_cupsd.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace varlosk::testing {
namespace {

constexpr const char* queue = "pdf";

std::string crlf(const std::string& text) {
  std::string converted;
  for (char byte : text) {
    if (byte == '\n') {
      converted += '\r';
    }
    converted += byte;
  }
  return converted;
}

std::string sample_document() {
  std::ifstream in(std::string(VARLOSK_SOURCE_DIR) + "/docs/sample.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `pages` pages of `lines` lines each: every line but the last `width` characters wide
// (its page and line number first, "E" last); the last line its numbers and a form feed.
std::string ruled_document(int pages, int lines, int width) {
  std::string document;
  for (int page = 1; page <= pages; ++page) {
    for (int line = 1; line <= lines; ++line) {
      std::string text = "P" + std::to_string(page) + "L" + std::to_string(line);
      if (line == lines) {
        text += '\f';
      } else {
        text.resize(static_cast<std::size_t>(width) - 1, '.');
        text += 'E';
      }
      document += text + "\r\n";
    }
  }
  return document;
}

// A text paginated by pr -f with pages of `length` lines, with DOS line ends.
std::string paginated_by_pr(int length) {
  ScratchDirectory scratch;
  std::string text;
  for (int line = 1; line <= 150; ++line) {
    text += "Line " + std::to_string(line) + " of the minutes, with words (and signs: a+b=c).\n";
  }
  const std::string input = scratch.write("minutes.txt", text);
  const CommandResult paged =
      run_command({"pr", "-f", "-l", std::to_string(length), "-h", "Minutes", input});
  return crlf(paged.output);
}

// Three pages, the second of them empty: only its form-feed line.
std::string document_with_empty_page() {
  return "First page\r\n\f\r\n\f\r\nThird page\r\nits last line\f\r\n\f\r\n";
}

struct PrintCase {
  std::string name;
  std::string document;
  // The queue's own paper, an IPP media name.
  std::string queue_media;
  // varlosk-print's options before the document.
  std::vector<std::string> options;
  // Each page's sheet, in UTF-8; empty: expected_sheets() of the document.
  std::vector<std::vector<std::string>> sheets = {};
  // The pages printed; empty: all of them.
  std::vector<std::size_t> pages = {};
  // A line varlosk-print says; empty: nothing checked.
  std::string said = {};
};

std::ostream& operator<<(std::ostream& out, const PrintCase& print_case) {
  return out << print_case.name;
}

// The lines of each form-feed page of a page file, as the PDF should show them: the README's
// plain lp recipe prints the page file as it is.
std::vector<std::vector<std::string>> expected_pages(const std::string& page_file,
                                                     const GlyphMap& map) {
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> page;
  std::string line;
  const auto end_line = [&] {
    if (!map.as_shown(line).empty()) {
      page.push_back(map.as_shown(line));
    }
    line.clear();
  };
  for (char byte : page_file) {
    if (byte == '\f') {
      end_line();
      pages.push_back(page);
      page.clear();
    } else if (byte == '\n') {
      end_line();
    } else if (byte != '\r') {
      line += byte;
    }
  }
  end_line();
  EXPECT_TRUE(page.empty()) << "text after the last form feed";
  return pages;
}

// The sheets as the PDF shows them: blank lines and blanks at the ends left out.
std::vector<std::vector<std::string>> as_shown(const std::vector<std::vector<std::string>>& sheets,
                                               const GlyphMap& map) {
  std::vector<std::vector<std::string>> shown;
  for (const auto& sheet : sheets) {
    auto& lines = shown.emplace_back();
    for (const std::string& line : sheet) {
      if (!map.as_shown(line).empty()) {
        lines.push_back(map.as_shown(line));
      }
    }
  }
  return shown;
}

// Runs `arguments` as run_command does, in a session of their own: with no controlling
// terminal, varlosk-print takes its answer from standard input.
CommandResult run_without_terminal(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment,
                                   const std::string& directory, const std::string& output_path,
                                   const std::string& input_path = "/dev/null") {
  CommandSetUp set_up;
  set_up.command = arguments;
  set_up.environment = environment;
  set_up.directory = directory;
  set_up.standard_input_path = input_path;
  set_up.standard_output_path = output_path;
  set_up.error_with_output = true;
  set_up.new_session = true;
  CommandResult result;
  result.status = wait_for(start_command(set_up));
  std::ifstream in(output_path, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

std::map<std::string, std::string> directory_contents(const std::filesystem::path& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    contents[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return contents;
}

// varlosk-print as a child with its standard input on a pipe the test writes to.
class PrintProgram {
public:
  PrintProgram(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const std::filesystem::path& directory,
               const std::string& output_path)
      : output_path_(output_path) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    CommandSetUp set_up;
    set_up.command = arguments;
    set_up.environment = environment;
    set_up.directory = directory.string();
    set_up.standard_input = pipe_ends[0];
    set_up.standard_output_path = output_path;
    set_up.error_with_output = true;
    // Without a controlling terminal, the question is answered from the pipe.
    set_up.new_session = true;
    child_ = start_command(set_up);
    close(pipe_ends[0]);
    input_ = pipe_ends[1];
  }
  ~PrintProgram() {
    if (input_ != -1) {
      close(input_);
    }
    if (child_ > 0) {
      kill(child_, SIGKILL);
      wait_for(child_);
    }
  }

  [[nodiscard]] std::string output() const {
    std::ifstream in(output_path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool wait_for_output(const std::string& text) const {
    // A limit for a loaded machine, not a timing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      if (output().find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return output().find(text) != std::string::npos;
  }
  void press_enter() const { ASSERT_EQ(write(input_, "\n", 1), 1); }
  int wait_for_exit() {
    close(input_);
    input_ = -1;
    const int status = wait_for(child_);
    child_ = -1;
    return status;
  }

private:
  std::string output_path_;
  pid_t child_ = -1;
  int input_ = -1;
};

class PrintThroughCups : public ::testing::Test {
protected:
  void SetUp() override {
    if (!cupsd_.failure().empty()) {
      GTEST_SKIP() << "the private cupsd cannot start: " << cupsd_.failure();
    }
  }

  // varlosk-print starts varlosk itself, which the kernel cannot run where the programs
  // under test run under an emulator.
  static constexpr bool runs_varlosk_print_here = !VARLOSK_PROGRAM_EMULATED;
  static constexpr const char* emulated =
      "varlosk-print starts varlosk, which runs here only under the emulator";

  // The queue, and the glyph map of its PDFs from a calibration job.
  void add_queue(const std::string& media) {
    ASSERT_EQ(cupsd_.add_queue(queue, media), "");
    const std::string calibration = work_.write("calibration.txt", calibration_text());
    const CommandResult printed = run_command(
        {"lp", "-d", queue, "-o", "document-format=text/plain;charset=utf-8", calibration},
        cupsd_.environment());
    ASSERT_EQ(printed.status, 0) << printed.output;
    const std::optional<std::string> pdf = cupsd_.take_output(queue);
    ASSERT_TRUE(pdf.has_value()) << "the calibration job: " << cupsd_.output_failure();
    map_ = std::make_unique<GlyphMap>(work_.write("calibration.pdf", *pdf));
    ASSERT_EQ(map_->failure(), "");
  }

  // The page files varlosk makes of the document.
  std::pair<std::string, std::string> page_files(const std::string& document) {
    const std::string directory = (work_.path() / "expected").string();
    std::filesystem::create_directories(directory);
    const std::string path = work_.write("expected/DOC.TXT", document);
    const CommandResult split = run_command({VARLOSK_BINARY, "DOC.TXT"}, {}, directory);
    EXPECT_TRUE(split.status == 0 || split.status == 62) << split.output;
    return {work_.read("expected/ODD.TXT").value_or(""),
            work_.read("expected/EVEN.TXT").value_or("")};
  }

  // The PDF of the queue's job that ends next shows exactly the pages of `page_file`.
  void expect_printed(const std::string& page_file, const std::string& pass) {
    expect_sheets(expected_pages(page_file, *map_), pass);
  }

  // The PDF of the queue's job that ends next shows exactly `sheets` (as shown), one a
  // page, and lies inside the paper's quarter-inch margins; the PDF's path.
  std::string expect_sheets(const std::vector<std::vector<std::string>>& sheets,
                            const std::string& pass) {
    const std::optional<std::string> pdf = cupsd_.take_output(queue);
    EXPECT_TRUE(pdf.has_value()) << "the " << pass << " pass: " << cupsd_.output_failure();
    if (!pdf) {
      return {};
    }
    const std::string path = work_.write(pass + ".pdf", *pdf);
    EXPECT_EQ(pdf_page_count(path), static_cast<int>(sheets.size())) << pass;
    const auto printed = pdf_page_lines(path, map_.get());
    EXPECT_EQ(printed.size(), sheets.size()) << pass;
    for (std::size_t page = 0; page < printed.size() && page < sheets.size(); ++page) {
      EXPECT_EQ(printed[page], sheets[page]) << pass << " pass, sheet " << page + 1;
    }
    // A quarter inch that printers may leave unprinted, on every side.
    constexpr double margin = 18;
    for (const PdfTextExtent& extent : pdf_text_extents(path)) {
      EXPECT_GE(extent.left, margin) << pass;
      EXPECT_GE(extent.top, margin) << pass;
      EXPECT_LE(extent.right, extent.paper_width - margin) << pass;
      EXPECT_LE(extent.bottom, extent.paper_height - margin) << pass;
    }
    return path;
  }

  PrivateCupsd cupsd_;
  ScratchDirectory work_;
  std::unique_ptr<GlyphMap> map_;
};

class PrintCases : public PrintThroughCups, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintCases, EachPassPutsEveryPageOnOneSheetAndLeavesTheDirectoryAsItWas) {
  if (!runs_varlosk_print_here) {
    GTEST_SKIP() << emulated;
  }
  const PrintCase& print_case = GetParam();
  add_queue(print_case.queue_media);
  if (HasFatalFailure()) {
    return;
  }
  // The pages each pass prints, and their sheets as the PDF shows them.
  const auto sheets = as_shown(
      print_case.sheets.empty() ? expected_sheets(print_case.document) : print_case.sheets, *map_);
  std::vector<std::size_t> pages = print_case.pages;
  if (pages.empty()) {
    for (std::size_t page = 1; page <= sheets.size(); ++page) {
      pages.push_back(page);
    }
  }
  std::vector<std::vector<std::string>> fronts;
  std::vector<std::vector<std::string>> backs;
  for (std::size_t page : pages) {
    (page % 2 == 1 ? fronts : backs).push_back(sheets.at(page - 1));
  }

  const std::filesystem::path user = work_.path() / "user";
  const std::filesystem::path temporary = work_.path() / "tmp";
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(temporary);
  work_.write("user/DOC.TXT", print_case.document);
  work_.write("user/ODD.TXT", "the odd pages of an earlier run\r\n\f\r\n");
  work_.write("user/EVEN.TXT", "the even pages of an earlier run\r\n\f\r\n");
  const auto before = directory_contents(user);

  std::vector<std::string> arguments{VARLOSK_PRINT_BINARY, "-d", queue};
  arguments.insert(arguments.end(), print_case.options.begin(), print_case.options.end());
  arguments.push_back("DOC.TXT");
  std::vector<std::string> environment = cupsd_.environment();
  environment.push_back("TMPDIR=" + temporary.string());
  PrintProgram program(arguments, environment, user, work_.file("print-output.txt"));

  expect_sheets(fronts, "odd");
  if (!backs.empty()) {
    ASSERT_TRUE(program.wait_for_output("Press Enter")) << program.output();
    program.press_enter();
    const bool reversed = std::find(print_case.options.begin(), print_case.options.end(),
                                    "outputorder=reverse") != print_case.options.end();
    if (reversed) {
      std::reverse(backs.begin(), backs.end());
    }
    expect_sheets(backs, "even");
  }
  EXPECT_EQ(program.wait_for_exit(), 0) << program.output();
  EXPECT_NE(program.output().find(print_case.said), std::string::npos) << program.output();
  EXPECT_EQ(directory_contents(user), before);
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "varlosk-print left its directory";
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PrintCases,
    ::testing::Values(
        PrintCase{"sample_on_letter", sample_document(), "na_letter_8.5x11in", {}},
        PrintCase{
            "sample_on_a4_asked", sample_document(), "na_letter_8.5x11in", {"-o", "media=A4"}},
        PrintCase{"pr_pages_of_66_lines_on_letter", paginated_by_pr(66), "na_letter_8.5x11in", {}},
        PrintCase{"pr_pages_of_56_lines_on_a4", paginated_by_pr(56), "iso_a4_210x297mm", {}},
        // 66 full lines, the form feed ending the last: the next sheet also takes the line end.
        PrintCase{"pages_of_66_lines_of_80_characters_on_letter",
                  ruled_document(4, 66, 80),
                  "na_letter_8.5x11in",
                  {}},
        PrintCase{
            "lines_of_80_characters_on_a4", ruled_document(4, 40, 80), "iso_a4_210x297mm", {}},
        // varlosk cuts them to 80.
        PrintCase{"lines_of_81_and_120_characters_on_a4",
                  ruled_document(2, 30, 81) + ruled_document(2, 30, 120),
                  "iso_a4_210x297mm",
                  {}},
        PrintCase{
            "odd_page_count_on_the_queues_a4", ruled_document(5, 50, 60), "iso_a4_210x297mm", {}},
        PrintCase{"an_empty_page", document_with_empty_page(), "na_letter_8.5x11in", {}},
        PrintCase{"even_pages_in_reverse_order",
                  ruled_document(4, 20, 40),
                  "na_letter_8.5x11in",
                  {"-o", "outputorder=reverse"}},
        // Bytes of the PC's code page: box drawing whole, accents, shades.
        PrintCase{"pc_code_page_box_drawing_and_accents",
                  "\xDA\xC4\xC4\xC4\xBF caf\x82\r\n\xB3 \x82t\x82 \xB3\r\n"
                  "\xC0\xC4\xC4\xC4\xD9 \xB0\xB1\xB2\xDB\f\r\npage two \x9C"
                  "5\r\n\f\r\n",
                  "iso_a4_210x297mm",
                  {},
                  {{"\u250C\u2500\u2500\u2500\u2510 caf\u00E9", "\u2502 \u00E9t\u00E9 \u2502",
                    "\u2514\u2500\u2500\u2500\u2518 \u2591\u2592\u2593\u2588"},
                   {"page two \u00A35"}}},
        // 0xF1 would begin a four-byte UTF-8 sequence and take the line end and the form
        // feed with it; in the PC's code page it is a plus-minus sign.
        PrintCase{"a_byte_that_begins_no_utf8_character",
                  "p1 15 \xF1 1\r\n\f\r\np2\r\n\f\r\np3 must print\r\n\f\r\np4\r\n\f\r\n",
                  "na_letter_8.5x11in",
                  {},
                  {{"p1 15 \u00B1 1"}, {"p2"}, {"p3 must print"}, {"p4"}}},
        // The cut at column 80 leaves the first byte of the last character: it prints as
        // nothing, and the document is still UTF-8.
        PrintCase{"utf8_cut_inside_a_character",
                  std::string(79, 'x') + "\u00E9\r\nGr\u00FC\u00DFe, caf\u00E9 \u2500 \u00BD\f\r\n"
                                         "p2\r\n\f\r\n",
                  "na_letter_8.5x11in",
                  {},
                  {{std::string(79, 'x'), "Gr\u00FC\u00DFe, caf\u00E9 \u2500 \u00BD"}, {"p2"}}},
        PrintCase{"charset_named_over_the_guess",
                  "\xC3\xA9t\xC3\xA9\f\r\np2\f\r\n",
                  "na_letter_8.5x11in",
                  {"-o", "charset=CP437"},
                  {{"\u251C\u2310t\u251C\u2310"}, {"p2"}}},
        PrintCase{"charset_of_iconv",
                  "caf\xE9\f\r\np2\f\r\n",
                  "na_letter_8.5x11in",
                  {"-o", "charset=ISO-8859-1"},
                  {{"caf\u00E9"}, {"p2"}}},
        PrintCase{"unix_line_ends", "a1\na2\n\f\nb1\n\f\nc1\nc2\f\n", "na_letter_8.5x11in", {}},
        // Each LF not after a CR ends a line; a CR alone does too.
        PrintCase{"mixed_line_ends", "a\r\nb\nc\rd\f\r\ne\n\f\n", "na_letter_8.5x11in", {}},
        // The text after a page's form feed heads the next page's sheet.
        PrintCase{"form_feed_then_text",
                  "p1\r\n\fHEAD2\r\np2 line\r\n\fHEAD3\r\np3\r\n\f\r\n",
                  "na_letter_8.5x11in",
                  {}},
        // A form feed at column 83 still ends its page, and three on one line make one sheet.
        PrintCase{"form_feeds_past_column_80_and_several_on_a_line",
                  "p1\r\n" + std::string(82, 'y') + "\fz\r\np2\r\n\f\f\fp3 head\r\np3\f\r\n",
                  "na_letter_8.5x11in",
                  {}},
        PrintCase{
            "tabs", "a\tb\r\n1234567\tx\r\n12345678\tx\f\r\n\tp2\f\r\n", "na_letter_8.5x11in", {}},
        // Pages 5 to 8 of twelve: two sheets, both sides.
        PrintCase{"a_page_range",
                  ruled_document(12, 10, 30),
                  "na_letter_8.5x11in",
                  {"-P", "5-8"},
                  {},
                  {5, 6, 7, 8},
                  "varlosk-print: printing the odd pages of 5-8, 2 sheets"},
        // 6 is the back of 5, 9 the front of 10.
        PrintCase{"a_page_list_widened_to_whole_sheets",
                  ruled_document(12, 10, 30),
                  "iso_a4_210x297mm",
                  {"-P", "3,6-9"},
                  {},
                  {3, 4, 5, 6, 7, 8, 9, 10},
                  "varlosk-print: printing the even pages of 3-10, 4 sheets"},
        PrintCase{"pages_of_150_lines",
                  ruled_document(2, 150, 40),
                  "na_letter_8.5x11in",
                  {},
                  {},
                  {},
                  "varlosk-print: page 1 has 150 lines: they print at 15.05 lines to the inch"}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  std::string document;
  std::vector<std::string> arguments;
  int status;
  // A line of what varlosk-print says, and the jobs that reach the queue.
  std::string message;
  std::size_t jobs;
  std::string document_name = "DOC.TXT";
};

std::ostream& operator<<(std::ostream& out, const FailureCase& failure_case) {
  return out << failure_case.name;
}

class PrintFailures : public PrintThroughCups, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrintFailures, EndWithTheStatusOfWhatFailedAndSayWhich) {
  if (!runs_varlosk_print_here) {
    GTEST_SKIP() << emulated;
  }
  const FailureCase& failure_case = GetParam();
  ASSERT_EQ(cupsd_.add_queue(queue, "na_letter_8.5x11in"), "");
  // A run without -d prints on the default destination of the tests' own print system,
  // never one that the user's own settings name.
  ASSERT_EQ(cupsd_.make_default(queue), "");
  const std::filesystem::path user = work_.path() / "user";
  std::filesystem::create_directories(work_.path() / "tmp");
  work_.write("user/" + failure_case.document_name, failure_case.document);
  std::vector<std::string> arguments{VARLOSK_PRINT_BINARY};
  arguments.insert(arguments.end(), failure_case.arguments.begin(), failure_case.arguments.end());
  std::vector<std::string> environment = cupsd_.environment();
  environment.push_back("TMPDIR=" + work_.file("tmp"));
  const CommandResult printed =
      run_without_terminal(arguments, environment, user.string(), work_.file("output.txt"));
  EXPECT_EQ(printed.status, failure_case.status) << printed.output;
  EXPECT_NE(printed.output.find(failure_case.message), std::string::npos) << printed.output;
  if (failure_case.jobs > 0) {
    EXPECT_TRUE(cupsd_.take_output(queue).has_value()) << cupsd_.output_failure();
  }
  EXPECT_EQ(cupsd_.completed_jobs(queue), failure_case.jobs);
  EXPECT_TRUE(std::filesystem::is_empty(work_.path() / "tmp"));
  EXPECT_EQ(directory_contents(user), (std::map<std::string, std::string>{
                                          {failure_case.document_name, failure_case.document}}));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PrintFailures,
    ::testing::Values(
        // varlosk's status: its last page has no form feed.
        FailureCase{"last_page_without_form_feed",
                    "a\f\r\nb\r\n",
                    {"-d", queue, "DOC.TXT"},
                    62,
                    "varlosk-print: varlosk could not split \"DOC.TXT\" (status 62): Input past "
                    "end of file in module VARLOSK  at address ",
                    0},
        FailureCase{"empty_document",
                    "",
                    {"-d", queue, "DOC.TXT"},
                    62,
                    "its last page has no form feed, or lines follow its last form feed",
                    0},
        FailureCase{"missing_document",
                    "a\f\r\nb\f\r\n",
                    {"-d", queue, "NONE.TXT"},
                    1,
                    "varlosk-print: unable to access \"NONE.TXT\" - No such file or directory",
                    0},
        // lp's status: a queue that does not exist.
        FailureCase{"unknown_printer",
                    "a\f\r\nb\f\r\n",
                    {"-d", "nosuch", "DOC.TXT"},
                    1,
                    "varlosk-print: lp failed (status 1) printing the odd pages",
                    0},
        // No terminal, and standard input at its end before the even pages: only the odd
        // ones are printed, and the message says how to print the sheets again.
        FailureCase{"no_answer_before_the_even_pages",
                    "a\f\r\nb\f\r\n",
                    {"-d", queue, "DOC.TXT"},
                    1,
                    "varlosk-print: no answer; the even pages were not printed\n"
                    "varlosk-print: run it on a terminal to be asked; -P 1-2 prints these sheets "
                    "again\n",
                    1},
        FailureCase{"unknown_character_set",
                    "a\f\r\nb\f\r\n",
                    {"-d", queue, "-o", "charset=NO-SUCH-SET", "DOC.TXT"},
                    1,
                    "varlosk-print: unknown character set \"NO-SUCH-SET\" (see iconv --list)",
                    0},
        FailureCase{"a_page_list_past_the_end",
                    "a\f\r\nb\f\r\n",
                    {"-d", queue, "-P", "3-9", "DOC.TXT"},
                    1,
                    "varlosk-print: \"DOC.TXT\" has no page of that list (it has 2 pages)",
                    0},
        FailureCase{
            "help", "a\f\r\nb\f\r\n", {"--help"}, 0, "Usage: varlosk-print [-d destination]", 0},
        // A file of that name is a document like any other: its odd page is printed.
        FailureCase{"a_document_named_help",
                    "a\f\r\nb\f\r\n",
                    {"--help"},
                    1,
                    "varlosk-print: no answer; the even pages were not printed",
                    1,
                    "--help"},
        FailureCase{"usage_error",
                    "a\f\r\nb\f\r\n",
                    {"-d", queue, "-o", "sides=one-sided", "DOC.TXT"},
                    1,
                    "Try 'varlosk-print --help' for more information.",
                    0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The reader of varlosk-print's output goes away after the first few bytes: the closed pipe
// stops it as Ctrl-C does, with its work directory removed, and nothing half sent.
TEST_F(PrintThroughCups, AClosedOutputPipeStopsItAndLeavesNothingBehind) {
  if (!runs_varlosk_print_here) {
    GTEST_SKIP() << emulated;
  }
  ASSERT_EQ(cupsd_.add_queue(queue, "na_letter_8.5x11in"), "");
  std::filesystem::create_directories(work_.path() / "tmp");
  work_.write("user/DOC.TXT", "a\f\r\nb\f\r\nc\f\r\nd\f\r\n");
  std::vector<std::string> environment = cupsd_.environment();
  environment.push_back("TMPDIR=" + work_.file("tmp"));
  const CommandResult printed = run_without_terminal(
      {"bash", "-c", "set -o pipefail; echo | \"$0\" -d pdf DOC.TXT | head -c 10 >/dev/null",
       VARLOSK_PRINT_BINARY},
      environment, work_.file("user"), work_.file("output.txt"));
  // 128 + SIGPIPE: it ends by the signal, as a program whose reader left does.
  EXPECT_EQ(printed.status, 141) << printed.output;
  EXPECT_NE(printed.output.find("varlosk-print: stopped; "), std::string::npos) << printed.output;
  EXPECT_TRUE(std::filesystem::is_empty(work_.path() / "tmp"));
  // The odd pass went whole, and nothing after it.
  EXPECT_TRUE(cupsd_.take_output(queue).has_value()) << cupsd_.output_failure();
  EXPECT_EQ(run_command({"lpstat", "-o", queue}, cupsd_.environment()).output, "");
  EXPECT_EQ(cupsd_.completed_jobs(queue), 1u);
}

// The README's commands that print a page file with plain lp: the code lines of its
// Printing section that pipe the file into lp.
std::vector<std::string> readme_lp_recipe() {
  std::ifstream in(std::string(VARLOSK_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  bool in_section = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) {
      in_section = line == "## Printing";
    } else if (in_section && line.starts_with("    ")) {
      // A code line, also inside a numbered step, where it is indented further.
      const std::size_t prompt = line.find_first_not_of(' ');
      if (prompt != std::string::npos && line.compare(prompt, 2, "$ ") == 0 &&
          line.find("| lp ") != std::string::npos) {
        commands.push_back(line.substr(prompt + 2));
      }
    }
  }
  return commands;
}

struct RecipeCase {
  std::string name;
  std::string document;
  std::string queue_media;
};

std::ostream& operator<<(std::ostream& out, const RecipeCase& recipe_case) {
  return out << recipe_case.name;
}

class ReadmeRecipe : public PrintThroughCups, public ::testing::WithParamInterface<RecipeCase> {};

TEST_P(ReadmeRecipe, PrintsEachPageFileOnOneSheetAPage) {
  const RecipeCase& recipe_case = GetParam();
  add_queue(recipe_case.queue_media);
  if (HasFatalFailure()) {
    return;
  }
  const auto [odd, even] = page_files(recipe_case.document);
  const std::vector<std::string> commands = readme_lp_recipe();
  ASSERT_EQ(commands.size(), 2u) << "the README's Printing section has no plain lp recipe";
  const std::string directory = (work_.path() / "expected").string();
  std::vector<std::string> environment = cupsd_.environment();
  environment.push_back(std::string("LPDEST=") + queue);
  for (const auto& [command, page_file, pass] :
       {std::tuple{commands[0], odd, "odd"}, std::tuple{commands[1], even, "even"}}) {
    ASSERT_NE(command.find(pass == std::string("odd") ? "ODD.TXT" : "EVEN.TXT"), std::string::npos)
        << command;
    const CommandResult printed = run_command({"bash", "-c", command}, environment, directory);
    ASSERT_EQ(printed.status, 0) << command << "\n" << printed.output;
    expect_printed(page_file, pass);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ReadmeRecipe,
    ::testing::Values(RecipeCase{"sample_on_letter", sample_document(), "na_letter_8.5x11in"},
                      RecipeCase{"sample_on_a4", sample_document(), "iso_a4_210x297mm"},
                      RecipeCase{"pr_pages_of_66_lines_on_letter", paginated_by_pr(66),
                                 "na_letter_8.5x11in"},
                      RecipeCase{"pages_of_69_lines_of_80_characters_on_a4",
                                 ruled_document(4, 69, 80), "iso_a4_210x297mm"}),
    [](const ::testing::TestParamInfo<RecipeCase>& info) { return info.param.name; });

} // namespace
} // namespace varlosk::testing
