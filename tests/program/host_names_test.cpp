// The built program with the document named as a Linux user names it, tab completion's
// names included: the name of an existing file reaches exactly that file and is shown in
// its DOS form; a text that names no file meets the DOS name rules as typed.

#include "platform/dos_names.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace varlosk {
namespace {

using testing::banner;
using testing::report;
using testing::run_program;
using testing::ScratchDirectory;
using testing::without_locations;

// The two pages of the document kept in `file`, each naming it.
std::string odd_page(const std::string& file) {
  // The form feed ends the page. Because the text carries the file's name, a page file tells which
  // document it was split from, even where two documents share one DOS form.
  return file + ", odd\r\n\f\r\n";
}
std::string even_page(const std::string& file) {
  return file + ", even\r\n\f\r\n";
}

// The scratch directory's path in DOS forms, as the program shows an absolute name in it.
std::string dos_path_of(const std::filesystem::path& directory) {
  std::string path;
  // relative_path() drops the root, which would otherwise come up as a component of its own and
  // add a stray separator. A directory /tmp/x gives "/" + dos_form("tmp") + "/" + dos_form("x"),
  // with no separator at the end.
  for (const auto& component : directory.relative_path()) {
    path += "/" + dos_form(component.string());
  }
  return path;
}

// One successful run. `arguments` is a list because a blank in a name may also reach the program
// as a break between two arguments.
struct NamedCase {
  const char* why;
  std::vector<std::string> arguments;
  std::string shown;
  std::string file; // the file, from the scratch directory, whose pages are split
  // The working directory, relative to the scratch directory; empty means the scratch directory
  // itself. `file` stays relative to the scratch directory either way.
  std::string run_in = "";
};

TEST(HostNames, TheNameOfAnExistingFileReachesExactlyItAndIsShownInDosForms) {
  ScratchDirectory scratch;
  const std::string long_path = "Long Directory Name/Quarterly Report 2024.text";
  const std::vector<std::string> files = {"report-2024.txt",
                                          "report-2024.pdf",
                                          "data.json",
                                          "data.jso",
                                          "a+b.txt",
                                          ".profile",
                                          long_path,
                                          "my notes.txt",
                                          "project-2024-a/notes.txt",
                                          "project-2024-b/notes.txt",
                                          " alone.txt",
                                          " doc.txt",
                                          "doc.txt",
                                          " sub/x.txt",
                                          "sub/x.txt",
                                          ". x",
                                          ".x",
                                          ".. abc",
                                          "abc",
                                          ". d/doc",
                                          "d/doc"};
  for (const std::string& file : files) {
    scratch.write(file, odd_page(file) + even_page(file));
  }
  const std::string here = scratch.path().string();
  const std::string here_in_dos_forms = dos_path_of(scratch.path());

  const NamedCase cases[] = {
      {"a long name", {"report-2024.txt"}, "REPORT-2.024", "report-2024.txt"},
      {"its neighbour of the same DOS form",
       {"report-2024.pdf"},
       "REPORT-2.024",
       "report-2024.pdf"},
      {"an extension of four", {"data.json"}, "DATA.JSO", "data.json"},
      {"the neighbour named like that DOS form", {"data.jso"}, "DATA.JSO", "data.jso"},
      {"a forbidden character", {"a+b.txt"}, "A_B.TXT", "a+b.txt"},
      {"a leading dot", {".profile"}, "PROFILE", ".profile"},
      {"a path of long names", {long_path}, "LONG DIR.ECT/QUARTERL.Y R", long_path},
      {"the same path, absolute",
       {here + "/" + long_path},
       here_in_dos_forms + "/LONG DIR.ECT/QUARTERL.Y R",
       long_path},
      {"\".\" and \"..\" as typed",
       {"./project-2024-a/../a+b.txt"},
       "./PROJECT-.202/../A_B.TXT",
       "a+b.txt"},
      {"a blank in one argument", {"my notes.txt"}, "MY NOTES.TXT", "my notes.txt"},
      {"a blank between two arguments", {"my", "notes.txt"}, "MY NOTES.TXT", "my notes.txt"},
      // The program skips the blanks before a name; the file that has them is still the one
      // named, and never a namesake without them.
      {"a leading blank", {" alone.txt"}, "ALONE.TXT", " alone.txt"},
      {"a leading blank beside the name without it", {" doc.txt"}, "DOC.TXT", " doc.txt"},
      {"that name without it", {"doc.txt"}, "DOC.TXT", "doc.txt"},
      {"a leading blank before a directory", {" sub/x.txt"}, "SUB/X.TXT", " sub/x.txt"},
      {"blanks in an argument of their own", {"", " ", "doc.txt"}, "DOC.TXT", "doc.txt"},
      // Leading dots dropped, the DOS form begins with a blank, which the program's taking
      // of the name skips: the file named is still the one reached, never the namesake
      // whose form is what is left.
      {"a dot and a blank", {". x"}, "X", ". x"},
      {"its namesake", {".x"}, "X", ".x"},
      {"two dots and a blank", {".. abc"}, "ABC", ".. abc"},
      {"a namesake of the name left", {"abc"}, "ABC", "abc"},
      {"a directory of a dot and a blank", {". d/doc"}, "D/DOC", ". d/doc"},
      {"a namesake directory", {"d/doc"}, "D/DOC", "d/doc"},
      {"a sibling of the working directory with its DOS form",
       {"../project-2024-b/notes.txt"},
       "../PROJECT-.202/NOTES.TXT",
       "project-2024-b/notes.txt",
       "project-2024-a"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path directory = scratch.path() / c.run_in;
    const auto result = run_program(VARLOSK_BINARY, c.arguments, directory);
    EXPECT_EQ(result.status, 0) << c.why;
    EXPECT_EQ(result.output, banner(c.shown) + ". \r\nThank you.\r\n \r\n") << c.why;
    EXPECT_EQ(scratch.read((std::filesystem::path(c.run_in) / "ODD.TXT").string()),
              odd_page(c.file))
        << c.why;
    EXPECT_EQ(scratch.read((std::filesystem::path(c.run_in) / "EVEN.TXT").string()),
              even_page(c.file))
        << c.why;
    std::filesystem::remove(directory / "ODD.TXT");
    std::filesystem::remove(directory / "EVEN.TXT");
  }
  for (const std::string& file : files) {
    EXPECT_EQ(scratch.read(file), odd_page(file) + even_page(file)) << file << " is never written";
  }
}

struct UnnamedCase {
  const char* why;
  std::string argument;
  std::string report;
  int status;
};

TEST(HostNames, ATextThatNamesNoFileMeetsTheNameRulesAsTyped) {
  ScratchDirectory scratch;
  // A neighbour for "report-2024.doc": both shorten to REPORT-2.024, yet the missing name must not
  // reach this file. It is judged as typed, hence 64 and not 53.
  scratch.write("report-2024.txt", odd_page("report") + even_page("report"));
  // Written only so that the directory "folder" exists for the last case.
  scratch.write("folder/x", "");
  const UnnamedCase cases[] = {
      {"no such file", "missing.txt", "File not found", 53},
      {"no such file, and no DOS name", "report-2024.doc", "Bad file name", 64},
      {"a trailing separator after a file", "report-2024.txt/", "Bad file name", 64},
      {"no such directory", "nodir/x.txt", "Path not found", 76},
      {"a directory", "folder", "Path/File access error", 75},
  };
  for (const auto& c : cases) {
    const auto result = run_program(VARLOSK_BINARY, {c.argument}, scratch.path());
    EXPECT_EQ(result.status, c.status) << c.why;
    EXPECT_EQ(without_locations(result.output), report(c.report)) << c.why;
    // The directory is shared by the cases, so a page file left by one of them would fail those
    // after it too.
    EXPECT_FALSE(scratch.exists("ODD.TXT")) << c.why;
  }
}

TEST(HostNames, APageFileIsNoDocumentUnderAnyOfItsHostNames) {
  ScratchDirectory scratch;
  // Needed for the spelling that leaves the working directory and comes back into it by name.
  const std::string leaf = scratch.path().filename().string();
  const std::string document = odd_page("odd") + even_page("odd");
  const std::string spellings[] = {
      "odd.txt",     "./odd.txt", scratch.path().string() + "/odd.txt", "../" + leaf + "/odd.txt",
      "odd.txt.bak", // another file, whose DOS form is ODD.TXT too
  };
  for (const std::string& spelling : spellings) {
    // Both files are written afresh for each spelling, so that damage done under one is not
    // reported again under the next.
    scratch.write("odd.txt", document);
    scratch.write("odd.txt.bak", document);
    const auto result = run_program(VARLOSK_BINARY, {spelling}, scratch.path());
    EXPECT_EQ(result.status, 55) << spelling;
    EXPECT_EQ(without_locations(result.output), report("File already open")) << spelling;
    // The status alone would not reveal a document that was emptied before the run was refused.
    EXPECT_EQ(scratch.read("odd.txt"), document) << spelling;
    EXPECT_EQ(scratch.read("odd.txt.bak"), document) << spelling;
    EXPECT_FALSE(scratch.exists("EVEN.TXT")) << spelling;
  }
  // In a working directory of a long name, named through it.
  scratch.write("Long Directory Name/ODD.TXT", document);
  // The path goes up and back in through the long name, so it means the very ODD.TXT that this run
  // would write in its working directory.
  const auto result = run_program(VARLOSK_BINARY, {"../Long Directory Name/ODD.TXT"},
                                  scratch.path() / "Long Directory Name");
  EXPECT_EQ(result.status, 55);
  EXPECT_EQ(scratch.read("Long Directory Name/ODD.TXT"), document);
}

} // namespace
} // namespace varlosk
