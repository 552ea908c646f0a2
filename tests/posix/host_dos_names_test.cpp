// The host DOS: DOS forms of host names, the working directory, the drive and name look-up.

#include "support/host_dos_fixture.h"

#include <gtest/gtest.h>

namespace varlosk::testing {
namespace {

// --- DOS forms, the working directory and the drive ------------------------------------

struct DosFormCase {
  const char* host_name;
  const char* form;
};

TEST(DosForm, FollowsTheComponentRuleAndMendsWhatItRefuses) {
  const DosFormCase cases[] = {
      {"report.txt", "REPORT.TXT"},
      {"REPORT.TXT", "REPORT.TXT"},
      {"Mixed Case.Md", "MIXED CA.SE_"}, // a blank is ordinary; the later dot is mended
      {"abcdefgh", "ABCDEFGH"},          // 8: the whole name part
      {"abcdefghi", "ABCDEFGH.I"},       // 9: the ninth character begins the extension
      {"abcdefgh.txt", "ABCDEFGH.TXT"},
      {"abcdefghi.x", "ABCDEFGH.I_X"}, // the inserted dot is the first one
      {"longfilename", "LONGFILE.NAM"},
      {"longfilename.txt", "LONGFILE.NAM"},
      {"x.abc", "X.ABC"},  // extension of 3
      {"x.abcd", "X.ABC"}, // of 4: the fourth is dropped
      {"x.", "X."},
      {".profile", "PROFILE"},
      {"..hidden.tar.gz", "HIDDEN.TAR"},
      {"a.b.c", "A.B_C"},
      {"a..b", "A._B"},
      {"...", "_"}, // only dots: nothing would be left
      {"....", "_"},
      {"a+b,c;d=e", "A_B_C_D_.E"},
      {"[a]<b>|c", "_A__B__C"},
      {"say \"hi\"", "SAY _HI_"},
      {"tab\there", "TAB_HERE"},
      {"a:b", "A_B"},
      {"back\\slash", "BACK_SLA.SH"},
      {"wild*?.t", "WILD*?.T"},                           // wildcards are ordinary characters
      {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9T\xC3\xA9.TXT"}, // bytes above 127 unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_form(c.host_name), c.form) << c.host_name;
  }
}

TEST_F(HostDosTest, CurrentDirectoryIsTheWorkingDirectoryInDosForms) {
  EXPECT_EQ(dos_.current_drive(), 2);
  EXPECT_EQ(dos_.current_directory(3), dos_scratch());

  ASSERT_EQ(mkdir("Long Directory.name.x", 0755), 0);
  ASSERT_EQ(mkdir("Long Directory.name.x/sub.dir.z", 0755), 0);
  ASSERT_EQ(chdir("Long Directory.name.x/sub.dir.z"), 0);
  EXPECT_EQ(dos_.current_directory(3), dos_scratch() + "\\LONG DIR.ECT\\SUB.DIR");

  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(dos_.current_directory(3), "");
}

TEST_F(HostDosTest, OnlyDriveCExists) {
  for (const std::uint8_t drive : {0, 1, 2, 4, 26}) {
    EXPECT_EQ(dos_.current_directory(drive), std::nullopt) << int{drive};
  }
  write_host_file("x.txt", "x");
  const std::string path = "\\" + dos_scratch() + "\\X.TXT";
  for (const char* drive : {"A:", "D:", "c:"}) {
    const DosAnswer answer = dos_.open(drive + path, AccessCode::read);
    EXPECT_EQ(answer.error, dos_error::path_not_found) << drive;
    EXPECT_EQ(dos_.extended_error(), dos_error::path_not_found);
  }
  EXPECT_EQ(contents_via_dos("C:" + path), "x");
}

TEST_F(HostDosTest, VersionAndCommandTail) {
  EXPECT_EQ(dos_.version().major, 5);
  EXPECT_EQ(dos_.version().minor, 0);
  EXPECT_EQ(dos_.command_tail(), "\r");
  HostDos one({"report.txt"}, screen_);
  EXPECT_EQ(one.command_tail(), "report.txt\r");
  HostDos several({"a", "b  c", ""}, screen_);
  EXPECT_EQ(several.command_tail(), "a b  c \r");
}

TEST_F(HostDosTest, TheCommandTailWritesTheNameOfAnExistingFileInDosForms) {
  write_host_file("report-2024.txt", "named");
  ASSERT_EQ(mkdir("Sub Dir.x", 0755), 0);
  write_host_file("Sub Dir.x/.profile", "");
  ASSERT_EQ(mkdir("Sub Dir.x/inner", 0755), 0);
  ASSERT_EQ(symlink("Sub Dir.x/inner", "deep"), 0);
  write_host_file("Sub Dir.x/report-2024.txt", "");
  const struct {
    std::vector<std::string> arguments;
    std::string tail;
  } cases[] = {
      {{"report-2024.txt"}, "REPORT-2.024\r"},
      {{"./Sub Dir.x//.profile"}, "./SUB DIR.X//PROFILE\r"}, // separators as typed
      {{"Sub", "Dir.x/../report-2024.txt"}, "SUB DIR.X/../REPORT-2.024\r"},
      {{scratch_ + "/Sub Dir.x/../report-2024.txt"},
       "/TMP/" + upper_case(scratch_.substr(5)) + "/SUB DIR.X/../REPORT-2.024\r"},
      {{"missing-file.txt"}, "missing-file.txt\r"}, // no file: as typed
      {{"Sub Dir.x"}, "Sub Dir.x\r"},               // a directory is no file
      {{"report-2024.txt/"}, "report-2024.txt/\r"},
      // DOS refuses ".." above the root; after the link it leads elsewhere than on the host.
      {{"/.." + scratch_ + "/report-2024.txt"}, "/.." + scratch_ + "/report-2024.txt\r"},
      {{"deep/../report-2024.txt"}, "deep/../report-2024.txt\r"},
  };
  for (const auto& c : cases) {
    HostDos dos(c.arguments, screen_);
    EXPECT_EQ(dos.command_tail(), c.tail) << c.arguments[0];
  }

  // The name the run-time makes of the tail reaches the file typed, though another entry
  // with its DOS form comes first in byte order.
  write_host_file("report-2024.pdf", "neighbour");
  HostDos dos({"report-2024.txt"}, screen_);
  const DosAnswer opened = dos.open(canonical("REPORT-2.024"), AccessCode::read);
  ASSERT_TRUE(opened.ok());
  std::vector<std::uint8_t> buffer(16);
  const DosAnswer read = dos.read(opened.value, buffer);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + read.value), "named");
  EXPECT_TRUE(dos.close(opened.value).ok());
  EXPECT_EQ(contents_via_dos(canonical("REPORT-2.024")), "neighbour") << "without the tail";
}

// --- Name look-up ----------------------------------------------------------------------

TEST_F(HostDosTest, AnEntryNamedExactlyLikeTheComponentWins) {
  write_host_file("REPORT.TXT", "exact");
  write_host_file("report.txt", "lower");
  EXPECT_EQ(contents_via_dos(canonical("REPORT.TXT")), "exact");
}

TEST_F(HostDosTest, OtherwiseTheEntryWhoseDosFormMatches) {
  write_host_file("report.txt", "lower");
  write_host_file("longfilename", "long");
  write_host_file(".profile", "dotted");
  write_host_file("a.b.c", "dots");
  EXPECT_EQ(contents_via_dos(canonical("REPORT.TXT")), "lower");
  EXPECT_EQ(contents_via_dos(canonical("LONGFILE.NAM")), "long");
  EXPECT_EQ(contents_via_dos(canonical("PROFILE")), "dotted");
  EXPECT_EQ(contents_via_dos(canonical("A.B_C")), "dots");
}

TEST_F(HostDosTest, SeveralMatchesGiveTheFirstInByteOrderOfHostNames) {
  write_host_file("report.txt", "third");
  write_host_file("Report.txt", "second");
  write_host_file("REPORT.txt", "first");
  EXPECT_EQ(contents_via_dos(canonical("REPORT.TXT")), "first");
}

TEST_F(HostDosTest, AnEmptyExtensionIsNoExtension) {
  write_host_file("notes", "plain");
  EXPECT_EQ(contents_via_dos(canonical("NOTES.")), "plain");
  write_host_file(".memo", "dotted");
  write_host_file("MEMO", "exact");
  EXPECT_EQ(contents_via_dos(canonical("MEMO.")), "exact"); // ".memo" sorts first, yet loses
  write_host_file("list.", "with dot");
  EXPECT_EQ(contents_via_dos(canonical("LIST")), "with dot");

  const DosAnswer created = dos_.create(canonical("ODD."), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_.close(created.value).ok());
  struct stat status {};
  EXPECT_EQ(lstat("ODD", &status), 0);
}

TEST_F(HostDosTest, DirectoriesOnTheWayAreLookedUpTheSameWay) {
  ASSERT_EQ(mkdir("Some Papers", 0755), 0);
  write_host_file("Some Papers/draft.text", "draft");
  EXPECT_EQ(contents_via_dos(canonical("SOME PAP.ERS\\DRAFT.TEX")), "draft");
  EXPECT_EQ(contents_via_dos(canonical("SOME PAP.ERS/DRAFT.TEX")), "draft"); // "/" typed
}

TEST_F(HostDosTest, AbsoluteNamesStartAtTheRoot) {
  const DosHandle handle = open_ok("C:/DEV/NULL", AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_TRUE(dos_.close(open_ok("C:\\DEV\\NULL", AccessCode::write)).ok());
}

TEST_F(HostDosTest, ANameAlwaysReachesTheWorkingDirectoryItself) {
  // The sibling is named exactly like the working directory's DOS form; a name that
  // begins with the working directory still reaches the working directory.
  ASSERT_EQ(mkdir("Long Directory.name", 0755), 0);
  ASSERT_EQ(mkdir("LONG DIR.ECT", 0755), 0);
  write_host_file("Long Directory.name/x.txt", "working");
  write_host_file("LONG DIR.ECT/X.TXT", "sibling");
  ASSERT_EQ(chdir("Long Directory.name"), 0);
  EXPECT_EQ(contents_via_dos(canonical("LONG DIR.ECT\\X.TXT")), "working");
}

TEST_F(HostDosTest, AncestorsOfTheWorkingDirectoryAreKnownByTheirDosForms) {
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("a/b", 0755), 0);
  ASSERT_EQ(mkdir("other", 0755), 0);
  write_host_file("a/note.txt", "parent");
  write_host_file("other/file.txt", "sibling");
  ASSERT_EQ(chdir("a/b"), 0);
  EXPECT_EQ(contents_via_dos(canonical("A\\NOTE.TXT")), "parent");
  EXPECT_EQ(contents_via_dos(canonical("OTHER\\FILE.TXT")), "sibling");
}

TEST_F(HostDosTest, NoNameLeadsOutOfWhatItNames) {
  write_host_file("report.txt", "r");
  const char* names[] = {
      "C:\\TMP\\..\\ETC\\PASSWD", // a canonical name has no "." or ".." components
      "C:\\.\\TMP",
  };
  for (const char* name : names) {
    EXPECT_EQ(dos_.open(name, AccessCode::read).error, dos_error::path_not_found) << name;
  }
  // A file is no directory to go through.
  EXPECT_EQ(dos_.open(canonical("REPORT.TXT\\X"), AccessCode::read).error,
            dos_error::path_not_found);
}

} // namespace
} // namespace varlosk::testing
