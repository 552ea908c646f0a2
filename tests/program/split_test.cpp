// The built program end to end, this host's or varlosk.exe under wine: a scratch working
// directory, standard output into a file, standard input from /dev/null.

#include "support/program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <unistd.h>

#include <string>
#include <vector>

namespace varlosk {
namespace {

using testing::banner;
using testing::program_under_test;
using testing::report;
using testing::run_program;
using testing::ScratchDirectory;
using testing::without_locations;

// Runs the built program on small documents and checks the exit status, the two page files and the
// transcript of each run against literal expectations. page() and pages() make both the input and
// the expected page files, while banner() and report() supply the fixed text around the dots. An
// error report carries an address that differs between runs, so without_locations() takes it out
// before whole transcripts are compared; the tests of the address search the raw output instead.
// Table cases each get a new ScratchDirectory, because page files left by one run would otherwise
// be found by the next.
const std::string crlf = "\r\n";

// Follows the dots and their closing blank when a run ends with status 0; a run that fails has a
// report() in its place.
const std::string farewell = "Thank you.\r\n \r\n";

// Page n of a test document: two lines, the second ending the page.
std::string page(int n) {
  // The form feed stands before the CR LF of the second line, so that line end still belongs to
  // page n: page(1) is "page 1 text\r\nend of 1\f\r\n".
  return "page " + std::to_string(n) + " text\r\nend of " + std::to_string(n) + "\f\r\n";
}

// Both ends are included, and a step of 2 picks one side of the pairs: pages(2, 160, 2) is what
// EVEN.TXT should hold for pages(1, 160). The result is empty if first is past last.
std::string pages(int first, int last, int step = 1) {
  std::string text;
  for (int n = first; n <= last; n += step) {
    text += page(n);
  }
  return text;
}

// The fields odd and even are the whole expected page files. An empty string demands a file that
// exists and is empty, since reading a missing file gives no value and compares unequal.
struct SplitCase {
  const char* why;
  std::string document;
  std::string odd;
  std::string even;
  std::string transcript; // after the banner
  int status;
};

// A pair's dot comes before its pages are read, and a document ends well just after an even page.
// Four pages give two dots, the blank and the farewell with status 0; three pages give two dots,
// then the report where page 4 should begin, with status 62. Even an empty document shows one dot.
TEST(Split, DocumentsEndToEnd) {
  // Lines are cut to 80 characters: of these 200, 80 reach ODD.TXT, while line80 passes whole.
  const std::string long_line(200, 'L');
  const std::string line80(80, 'E');
  // 162 pages make 81 pairs, one dot more than an 80-column line holds, so the last dot moves to a
  // second line. With 160 pages the dots fill the line exactly and the closing blank is what
  // moves.
  const std::string many_pairs = pages(1, 162);
  std::string odd_of_many;
  std::string even_of_many;
  for (int n = 1; n <= 162; ++n) {
    (n % 2 == 1 ? odd_of_many : even_of_many) += page(n);
  }
  // The cases rest on a few rules. A form feed anywhere in a line ends the page after that whole
  // line, even past column 80, where the form feed itself is cut off. CR LF ends a line but a lone
  // LF does not, so "one\ntwo\f\nthree\n" is a single line and no even page follows. Ctrl-Z ends
  // the document, hiding a form feed behind it. A last line without a line end is written with CR
  // LF added.
  const SplitCase cases[] = {
      {"four pages", pages(1, 4), page(1) + page(3), page(2) + page(4), ".. \r\n" + farewell, 0},
      {"four pages and a Ctrl-Z", pages(1, 4) + "\x1a", page(1) + page(3), page(2) + page(4),
       ".. \r\n" + farewell, 0},
      {"three pages", pages(1, 3), page(1) + page(3), page(2),
       ".." + report("Input past end of file"), 62},
      {"a last page without form feed", pages(1, 2) + "tail\r\n", pages(1, 1) + "tail\r\n", page(2),
       ".." + report("Input past end of file"), 62},
      {"no form feed at all", "a\r\nb\r\n", "a\r\nb\r\n", "",
       "." + report("Input past end of file"), 62},
      {"an empty document", "", "", "", "." + report("Input past end of file"), 62},
      {"only a Ctrl-Z", "\x1a", "", "", "." + report("Input past end of file"), 62},
      {"empty lines after the last even page", pages(1, 2) + "\r\n\r\n", page(1) + "\r\n\r\n",
       page(2), ".." + report("Input past end of file"), 62},
      {"a last line without a line end", page(1) + "last\f", page(1), "last\f\r\n",
       ". \r\n" + farewell, 0},
      {"a Ctrl-Z inside",
       page(1) + "even\f\x1a"
                 "more\r\n",
       page(1), "even\f\r\n", ". \r\n" + farewell, 0},
      {"a Ctrl-Z before the form feed of an even page", page(1) + "x\x1a\f\r\n", page(1), "x\r\n",
       "." + report("Input past end of file"), 62},
      {"a form feed at column 81", std::string(80, 'a') + "\f\r\nnext\f\r\n",
       std::string(80, 'a') + "\r\n", "next\f\r\n", ". \r\n" + farewell, 0},
      {"a form feed at the start of a line", "one\r\n\ftwo\r\nthree\f\r\n", "one\r\n\ftwo\r\n",
       "three\f\r\n", ". \r\n" + farewell, 0},
      {"two form feeds in a line end one page", "a\fb\fc\r\nd\f\r\n", "a\fb\fc\r\n", "d\f\r\n",
       ". \r\n" + farewell, 0},
      {"lines of 80 and 200 characters", line80 + "\r\n" + long_line + "\f\r\n" + "e\f\r\n",
       line80 + "\r\n" + long_line.substr(0, 80) + "\r\n", "e\f\r\n", ". \r\n" + farewell, 0},
      {"an empty line", "\r\n\f\r\n\f\r\n", "\r\n\f\r\n", "\f\r\n", ". \r\n" + farewell, 0},
      {"LF-only line ends", "one\ntwo\f\nthree\n", "one\ntwo\f\nthree\n\r\n", "",
       "." + report("Input past end of file"), 62},
      {"81 page pairs", many_pairs, odd_of_many, even_of_many,
       std::string(80, '.') + "\r\n. \r\n" + farewell, 0},
      {"80 page pairs: the blank starts its own line", pages(1, 160),
       [] {
         // Yields the 80 odd pages 1, 3, up to 159.
         std::string odd;
         for (int n = 1; n <= 160; n += 2) {
           odd += page(n);
         }
         return odd;
       }(),
       pages(2, 160, 2), std::string(80, '.') + "\r\n \r\n" + farewell, 0},
      {"binary bytes", std::string("\x01\x80\xff\x1b\t\b", 6) + "\f\r\n\xfe\f",
       std::string("\x01\x80\xff\x1b\t\b", 6) + "\f\r\n", "\xfe\f\r\n", ". \r\n" + farewell, 0},
  };
  for (const auto& c : cases) {
    ScratchDirectory scratch;
    scratch.write("doc.txt", c.document);
    const auto result = run_program(program_under_test(), {"doc.txt"}, scratch.path());
    EXPECT_EQ(result.status, c.status) << c.why;
    EXPECT_EQ(scratch.read("ODD.TXT"), c.odd) << c.why;
    EXPECT_EQ(scratch.read("EVEN.TXT"), c.even) << c.why;
    EXPECT_EQ(without_locations(result.output), banner("DOC.TXT") + c.transcript) << c.why;
    EXPECT_EQ(scratch.read("doc.txt"), c.document) << c.why << ": the document is never written";
  }
}

// "Now processing " takes 15 columns, so a name of 65 characters fills the 80-column line exactly
// and one of 66 has to start a new line.
TEST(Split, ALongNameStandsOnALineOfItsOwn) {
  ScratchDirectory scratch;
  const std::string directories = "SUBDIR01/SUBDIR02/SUBDIR03/SUBDIR04/SUBDIR05/SUBDIR06/";
  const std::string name = directories + "DOCUMENT.TXT"; // 66 characters
  // Guards the boundary: six directories of 9 characters and a file name of 12 make 66, and a
  // changed name would no longer test the first length that does not fit.
  ASSERT_EQ(name.size(), 66U);
  scratch.write(name, pages(1, 2));
  const auto result = run_program(program_under_test(), {name}, scratch.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Now processing \r\n" + name + "\r\n \r\n. \r\n"), std::string::npos)
      << result.output;
  const std::string name65 = directories + "DOCUMEN.TXT";
  scratch.write(name65, pages(1, 2));
  const auto fits = run_program(program_under_test(), {name65}, scratch.path());
  EXPECT_NE(fits.output.find("Now processing " + name65 + "\r\n"), std::string::npos)
      << "65 characters fit on the line";
}

// Here the transcript is the complete output: these runs fail before the banner is shown.
struct NameCase {
  const char* why;
  std::vector<std::string> arguments;
  std::string transcript;
  int status;
};

TEST(Split, NamesFromTheCommandLine) {
  const NameCase cases[] = {
      {"an empty command line", {}, report("Bad file name or number"), 52},
      {"blanks only", {"   "}, report("Bad file name or number"), 52},
      {"a missing document", {"missing.txt"}, report("File not found"), 53},
      {"a missing directory", {"nodir/doc.txt"}, report("Path not found"), 76},
      {"a directory as the document", {"sub"}, report("Path/File access error"), 75},
  };
  for (const auto& c : cases) {
    ScratchDirectory scratch;
    // Writing a file below it makes "sub" a directory, which the last case then names as its
    // document.
    scratch.write("sub/x", "");
    scratch.write("EVEN.TXT", "old even");
    const auto result = run_program(program_under_test(), c.arguments, scratch.path());
    EXPECT_EQ(result.status, c.status) << c.why;
    EXPECT_EQ(without_locations(result.output), c.transcript) << c.why;
    // No new ODD.TXT and an unchanged EVEN.TXT show that the document is opened before either page
    // file is touched.
    EXPECT_FALSE(scratch.exists("ODD.TXT")) << c.why;
    EXPECT_EQ(scratch.read("EVEN.TXT"), "old even") << c.why;
  }
}

TEST(Split, NameIsShownUpperCaseWithoutLeadingBlanksAndWithTrailingOnes) {
  ScratchDirectory scratch;
  scratch.write("doc.txt", pages(1, 2));
  const auto leading = run_program(program_under_test(), {"  doc.txt"}, scratch.path());
  EXPECT_EQ(leading.status, 0);
  EXPECT_EQ(leading.output, banner("DOC.TXT") + ". \r\n" + farewell);
  // The arguments are joined by a blank, so an empty second one leaves "doc.txt " with a trailing
  // blank, which the banner shows and the open still accepts.
  const auto trailing = run_program(program_under_test(), {"doc.txt", ""}, scratch.path());
  EXPECT_EQ(trailing.status, 0) << "the blank after the name is part of it";
  EXPECT_EQ(trailing.output, banner("DOC.TXT ") + ". \r\n" + farewell);
  EXPECT_EQ(scratch.read("EVEN.TXT"), page(2));
}

TEST(Split, TheDocumentAsAPageFile) {
  const std::string document = pages(1, 2);
  // The last spelling matches because an extension counts for three characters: "odd.txtx" names
  // ODD.TXT, the one file present.
  for (const std::string spelling : {"ODD.TXT", "odd.txt", "./ODD.TXT", "odd.txtx"}) {
    ScratchDirectory scratch;
    scratch.write("ODD.TXT", document);
    const auto result = run_program(program_under_test(), {spelling}, scratch.path());
    EXPECT_EQ(result.status, 55) << spelling;
    EXPECT_EQ(without_locations(result.output), report("File already open")) << spelling;
    EXPECT_EQ(scratch.read("ODD.TXT"), document) << spelling;
    EXPECT_FALSE(scratch.exists("EVEN.TXT")) << spelling;
  }
  // ODD.TXT is opened, and thereby emptied, before EVEN.TXT is found to be the document. In the
  // loop above the clash comes one open earlier, so EVEN.TXT is never created.
  for (const std::string spelling : {"EVEN.TXT", "even.txt", "./EVEN.TXT"}) {
    ScratchDirectory scratch;
    scratch.write("EVEN.TXT", document);
    scratch.write("ODD.TXT", "old odd pages");
    const auto result = run_program(program_under_test(), {spelling}, scratch.path());
    EXPECT_EQ(result.status, 55) << spelling;
    EXPECT_EQ(without_locations(result.output), report("File already open")) << spelling;
    EXPECT_EQ(scratch.read("EVEN.TXT"), document) << spelling;
    EXPECT_EQ(scratch.read("ODD.TXT"), "") << spelling << ": ODD.TXT is left empty";
  }
}

TEST(Split, TheOpensComeBeforeAnyOutput) {
  ScratchDirectory scratch;
  scratch.write("doc.txt", pages(1, 2));
  scratch.write("ODD.TXT", "old");
  // Makes EVEN.TXT a directory, so the second page file cannot be opened after ODD.TXT has already
  // been emptied.
  scratch.write("EVEN.TXT/inside", "");
  const auto result = run_program(program_under_test(), {"doc.txt"}, scratch.path());
  EXPECT_EQ(result.status, 75);
  EXPECT_EQ(without_locations(result.output), report("Path/File access error"));
  EXPECT_EQ(scratch.read("ODD.TXT"), "");
}

TEST(Split, ReportsAtOneCallSiteShareTheirLocationAndDifferentSitesDiffer) {
  ScratchDirectory scratch;
  const auto missing = run_program(program_under_test(), {"missing.txt"}, scratch.path());
  const auto missing_again = run_program(program_under_test(), {"missing2.txt"}, scratch.path());
  // One character without a form feed makes the run fail while reading, at another call site than
  // a failed open.
  scratch.write("doc.txt", "x");
  const auto past_end = run_program(program_under_test(), {"doc.txt"}, scratch.path());
  const auto location = [](const std::string& output) {
    const auto at = output.find(" at address ");
    // The marker " at address " is 12 characters long. The 9 after it are a segment of four
    // digits, a separator and an offset of four digits, so substr(5) of the result is the offset.
    return at == std::string::npos ? std::string() : output.substr(at + 12, 9);
  };
  // Stops the test if the report has no address, since substr(5) throws on an empty string.
  ASSERT_EQ(location(missing.output).size(), 9U);
  EXPECT_EQ(location(missing.output).substr(5), location(missing_again.output).substr(5));
  EXPECT_NE(location(missing.output).substr(5), location(past_end.output).substr(5));
  // The offsets are the program's own, whichever compiler built it: the README shows them.
  EXPECT_EQ(location(missing.output).substr(5), "02BB");
  EXPECT_EQ(location(past_end.output).substr(5), "01E6");
}

// The segment comes from the host's random source over the load address: it varies from run
// to run in all four digits, also where the loader moves the program by a few bits (a
// 32-bit kernel) or not at all (an emulator).
TEST(Split, TheReportsSegmentVariesFromRunToRun) {
  if (std::getenv("VARLOSK_RUNNER") != nullptr) {
    GTEST_SKIP() << "200 runs: the run without the runner covers the segment";
  }
  if (!testing::windows_build().empty()) {
    GTEST_SKIP() << "200 starts under wine: WindowsUser.TheReportSegmentChangesFromRunToRun "
                    "covers varlosk.exe's segment";
  }
  ScratchDirectory scratch;
  std::set<std::string> segments;
  // Counting distinct segments alone would accept one whose low digits merely count up: 1000 to
  // 10C7 are 200 different values with a single first digit.
  std::set<char> first_digits;
  constexpr int runs = 200;
  for (int run = 0; run < runs; ++run) {
    const auto result = run_program(program_under_test(), {"missing.txt"}, scratch.path());
    const auto at = result.output.find(" at address ");
    ASSERT_NE(at, std::string::npos) << result.output;
    segments.insert(result.output.substr(at + 12, 4));
    first_digits.insert(result.output[at + 12]);
  }
  // 200 draws of 16 bits repeat a few times by chance, never 50 times.
  EXPECT_GE(segments.size(), 150U);
  EXPECT_GE(first_digits.size(), 8U) << "the first digit hardly varies";
}

// The names differ but the file is the same, so the clash has to be found by the file's identity,
// and before ODD.TXT is emptied, as that would destroy the document.
TEST(Split, TheSameFileUnderAnotherNameIsNotEmptied) {
  for (const bool symbolic : {true, false}) {
    ScratchDirectory scratch;
    const std::string document = pages(1, 2);
    scratch.write("doc.txt", document);
    if (symbolic) {
      // A relative link target is resolved from the directory of the link, so the bare name
      // reaches the document; the hard link below needs the full path, as it is resolved from the
      // test's own working directory.
      std::filesystem::create_symlink("doc.txt", scratch.path() / "ODD.TXT");
    } else {
      std::filesystem::create_hard_link(scratch.path() / "doc.txt", scratch.path() / "ODD.TXT");
    }
    const auto result = run_program(program_under_test(), {"doc.txt"}, scratch.path());
    EXPECT_EQ(result.status, 55) << symbolic;
    EXPECT_EQ(without_locations(result.output), report("File already open"));
    EXPECT_EQ(scratch.read("doc.txt"), document) << symbolic;
  }
}

TEST(Split, AReadOnlyPageFileForAnUnprivilegedUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the program as the unprivileged user nobody";
  }
  if (VARLOSK_PROGRAM_EMULATED) {
    // The copy that user runs would still start the emulator and the target's libraries
    // from the build tree, which a private checkout keeps from that user.
    GTEST_SKIP() << "the program runs under an emulator kept in the build tree";
  }
  ScratchDirectory scratch;
  scratch.write("doc.txt", pages(1, 2));
  scratch.write("ODD.TXT", "read-only");
  // Opens the directory to everyone, so that the refusal can come from ODD.TXT's own mode and not
  // from a directory the user may not enter or write.
  std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
  std::filesystem::permissions(scratch.path() / "doc.txt", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::others_read);
  // The files belong to root, so user 65534 gets the rights of others: it may read both files but
  // not write ODD.TXT. Run as root, the program would not be held back by these modes.
  std::filesystem::permissions(scratch.path() / "ODD.TXT", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::others_read);
  const auto result = run_program(
      program_under_test(), {"doc.txt"}, scratch.path(),
      {.standard_input = "/dev/null", .standard_output_path = "transcript", .user = 65534});
  EXPECT_EQ(result.status, 75);
  EXPECT_EQ(without_locations(result.output), report("Path/File access error"));
  EXPECT_EQ(scratch.read("ODD.TXT"), "read-only");
  // The failed open of ODD.TXT ends the run before EVEN.TXT is created, although the directory
  // would allow it.
  EXPECT_FALSE(scratch.exists("EVEN.TXT"));
}

} // namespace
} // namespace varlosk
