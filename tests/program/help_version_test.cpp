// The built program's --help and --version: only the whole command line asks, and only
// while no file of that name is there to be split.

#include "platform/dos_names.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include <string>
#include <vector>

namespace varlosk {
namespace {

using testing::banner;
using testing::report;
using testing::run_program;
using testing::ScratchDirectory;
using testing::without_locations;

const std::string pages = "first\r\n\f\r\nsecond\r\n\f\r\n";
const std::string split_pages = ". \r\nThank you.\r\n \r\n";

// What the help must tell, each on a line of its own or within one.
const std::string help_must_tell[] = {
    "Usage: varlosk DOCUMENT\n",     "ODD.TXT",       "EVEN.TXT", "  0 ",
    "62 \"Input past end of file\"", "53 \"File not", "  1 ",     "man varlosk\n",
};

void expect_help(const testing::ProgramResult& result, const std::string& why) {
  EXPECT_EQ(result.status, 0) << why;
  EXPECT_EQ(result.output.rfind("Usage: varlosk DOCUMENT\n\n", 0), 0U) << why << result.output;
  for (const std::string& part : help_must_tell) {
    EXPECT_NE(result.output.find(part), std::string::npos) << why << ": no " << part;
  }
  EXPECT_EQ(result.output.find('\r'), std::string::npos) << why;
  // Every line fits an 80-column terminal without wrapping.
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LT(line.size(), 80U) << why << ": " << line;
  }
}

TEST(HelpAndVersion, EachWordAloneAnswersWithoutARun) {
  ScratchDirectory scratch;
  expect_help(run_program(VARLOSK_BINARY, {"--help"}, scratch.path()), "--help");
  const auto version = run_program(VARLOSK_BINARY, {"--version"}, scratch.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "varlosk " VARLOSK_VERSION "\n");
  // A directory of that name is no document: the word still asks.
  scratch.write("--help/x", "");
  expect_help(run_program(VARLOSK_BINARY, {"--help"}, scratch.path()), "beside a directory");
  EXPECT_FALSE(scratch.exists("ODD.TXT"));
  EXPECT_FALSE(scratch.exists("EVEN.TXT"));
}

struct NameCase {
  const char* why;
  std::vector<std::string> arguments;
  std::string file;  // the file of the scratch directory that holds `pages`, or none
  std::string shown; // the name in the transcript of a run that splits `file`
  int status;
  std::string report; // the report of a run that does not
};

TEST(HelpAndVersion, AnyOtherCommandLineIsTheNameAsTyped) {
  const NameCase cases[] = {
      {"a file named --help", {"--help"}, "--help", "--HELP", 0, ""},
      {"a file named --version", {"--version"}, "--version", dos_form("--version"), 0, ""},
      {"--help with a second word",
       {"--help", "doc.txt"},
       "--help doc.txt",
       dos_form("--help doc.txt"),
       0,
       ""},
      {"--help with a second word, no such file",
       {"--help", "doc.txt"},
       "",
       "",
       64,
       "Bad file name"},
      {"--version after a word", {"doc.txt", "--version"}, "", "", 53, "File not found"},
      {"--help and an empty word", {"--help", ""}, "", "", 53, "File not found"},
      {"a short option", {"-h"}, "", "", 53, "File not found"},
      {"upper case", {"--HELP"}, "", "", 53, "File not found"},
      {"/? is a name on this host", {"/?"}, "", "", 64, "Bad file name"},
      {"nothing at all", {}, "", "", 52, "Bad file name or number"},
  };
  for (const NameCase& c : cases) {
    ScratchDirectory scratch;
    if (!c.file.empty()) {
      scratch.write(c.file, pages);
    }
    const auto result = run_program(VARLOSK_BINARY, c.arguments, scratch.path());
    EXPECT_EQ(result.status, c.status) << c.why;
    if (c.report.empty()) {
      EXPECT_EQ(result.output, banner(c.shown) + split_pages) << c.why;
      EXPECT_EQ(scratch.read("ODD.TXT"), "first\r\n\f\r\n") << c.why;
      EXPECT_EQ(scratch.read("EVEN.TXT"), "second\r\n\f\r\n") << c.why;
    } else {
      EXPECT_EQ(without_locations(result.output), report(c.report)) << c.why;
    }
  }
}

} // namespace
} // namespace varlosk
