// The host DOS on real files, directories, devices and terminals. Each test works in a
// scratch directory under /tmp that it makes its working directory; tests that change
// process-wide state (signals, standard handles, limits, user, mounts) run in a child.

#include "platform/posix/host_dos.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_file_io.h"
#include "platform/posix/host_names.h"
#include "platform/posix/terminal_restore.h"
#include "platform/posix/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace varlosk::posix {
namespace {

// In a child: the line of the first check that fails.
#define CHILD_CHECK(condition)                                                                     \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      return __LINE__;                                                                             \
    }                                                                                              \
  } while (false)

// Runs `body` in a child process: 0 when it passed, the line of its failed check, or -1
// when it did not end by itself.
int run_in_child(const std::function<int()>& body) {
  int result_pipe[2];
  if (pipe(result_pipe) != 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(result_pipe[0]);
    int result = 0;
    try {
      result = body();
    } catch (...) {
      result = -2;
    }
    (void)!write(result_pipe[1], &result, sizeof result);
    _exit(0);
  }
  close(result_pipe[1]);
  int result = -1;
  if (read(result_pipe[0], &result, sizeof result) != sizeof result) {
    result = -1;
  }
  close(result_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

std::string read_host_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_host_file(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string upper_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A text that is not periodic in any block size that matters here.
std::string pattern(std::size_t length) {
  std::string text(length, '\0');
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return text;
}

std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

struct Abandoned {};

class RecordingHandler : public CriticalErrorHandler {
public:
  explicit RecordingHandler(bool abandons) : abandons_(abandons) {}

  CriticalResponse on_critical_error(const CriticalError& error) override {
    errors.push_back(error);
    if (abandons_) {
      throw Abandoned{};
    }
    return CriticalResponse::fail;
  }

  std::vector<CriticalError> errors;

private:
  bool abandons_;
};

// A pseudo-terminal: the master here, the slave by its name.
class PseudoTerminal {
public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      slave_name_ = ptsname(master_);
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) {
      close(master_);
    }
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  [[nodiscard]] bool usable() const { return !slave_name_.empty(); }
  [[nodiscard]] int master() const { return master_; }
  [[nodiscard]] const std::string& slave_name() const { return slave_name_; }
  [[nodiscard]] int open_slave() const {
    return open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  // The slave's modes, seen through a descriptor of its own.
  [[nodiscard]] termios slave_modes() const {
    termios modes{};
    const int slave = open_slave();
    tcgetattr(slave, &modes);
    close(slave);
    return modes;
  }

private:
  int master_ = -1;
  std::string slave_name_;
};

constexpr tcflag_t run_mode_flags = ECHO | ICANON | ISIG;

class HostDosTest : public testing::Test {
protected:
  void SetUp() override {
    saved_directory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char scratch[] = "/tmp/vdXXXXXX"; // 8 letters and digits: its DOS form is its upper case
    ASSERT_NE(mkdtemp(scratch), nullptr);
    scratch_ = scratch;
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
    saved_umask_ = umask(022);
  }

  void TearDown() override {
    umask(saved_umask_);
    if (saved_directory_ >= 0) {
      EXPECT_EQ(fchdir(saved_directory_), 0);
      close(saved_directory_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  // The scratch directory as drive C: knows it.
  [[nodiscard]] std::string dos_scratch() const {
    return "TMP\\" + upper_case(scratch_.substr(5));
  }
  [[nodiscard]] std::string canonical(std::string_view rest) const {
    return "C:\\" + dos_scratch() + "\\" + std::string(rest);
  }

  DosHandle open_ok(std::string_view name, AccessCode access) {
    const DosAnswer answer = dos_.open(name, access);
    EXPECT_TRUE(answer.ok()) << name << " answered " << answer.error;
    return answer.value;
  }

  std::string read_through_dos(DosHandle handle, std::size_t chunk) {
    std::string text;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
      const DosAnswer answer = dos_.read(handle, buffer);
      EXPECT_TRUE(answer.ok());
      if (!answer.ok() || answer.value == 0) {
        return text;
      }
      text.append(reinterpret_cast<const char*>(buffer.data()), answer.value);
    }
  }

  std::string contents_via_dos(std::string_view name) {
    const DosHandle handle = open_ok(name, AccessCode::read);
    std::string text = read_through_dos(handle, 512);
    EXPECT_TRUE(dos_.close(handle).ok());
    return text;
  }

  std::string scratch_;
  int saved_directory_ = -1;
  mode_t saved_umask_ = 0;
  TerminalScreen screen_;
  HostDos dos_{{}, screen_};
};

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
      {"...", ""},
      {"a+b,c;d=e", "A_B_C_D_.E"},
      {"[a]<b>|c", "_A__B__C"},
      {"say \"hi\"", "SAY _HI_"},
      {"tab\there", "TAB_HERE"},
      {"a:b", "A_B"},
      {"back\\slash", "BACK_SLA.SH"},
      {"wild*?.t", "WILD*?.T"},                      // wildcards are ordinary characters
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

// --- Opening, creating and DOS's answers ----------------------------------------------

TEST_F(HostDosTest, MissingFilesAndDirectoriesAndDirectoriesThemselves) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  struct Case {
    std::string name;
    AccessCode access;
    std::uint16_t error;
  };
  const Case cases[] = {
      {canonical("MISSING.TXT"), AccessCode::read, dos_error::file_not_found},
      {canonical("MISSING.TXT"), AccessCode::write, dos_error::file_not_found},
      {canonical("NODIR\\X.TXT"), AccessCode::read, dos_error::path_not_found},
      {canonical("SUB"), AccessCode::read, dos_error::access_denied},
      {canonical("SUB"), AccessCode::write, dos_error::access_denied},
      {canonical("SUB\\"), AccessCode::read, dos_error::access_denied},
      {"C:\\", AccessCode::read, dos_error::access_denied},
  };
  for (const auto& c : cases) {
    const DosAnswer answer = dos_.open(c.name, c.access);
    EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_EQ(dos_.extended_error(), c.error) << c.name;
  }
  EXPECT_EQ(dos_.create(canonical("SUB"), 0).error, dos_error::access_denied);
  EXPECT_EQ(dos_.create(canonical("NODIR\\ODD.TXT"), 0).error, dos_error::path_not_found);
}

TEST_F(HostDosTest, HandlesStartAtFiveAndEndAtTheTableLimit) {
  std::vector<DosHandle> handles;
  for (;;) {
    const DosAnswer answer = dos_.open("C:\\DEV\\NULL", AccessCode::read);
    if (!answer.ok()) {
      EXPECT_EQ(answer.error, dos_error::too_many_open_files);
      EXPECT_EQ(dos_.extended_error(), dos_error::too_many_open_files);
      break;
    }
    handles.push_back(answer.value);
  }
  ASSERT_FALSE(handles.empty());
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 255);
  EXPECT_EQ(handles.size(), 251u);
  EXPECT_TRUE(dos_.close(handles[3]).ok());
  EXPECT_EQ(dos_.open("C:\\DEV\\NULL", AccessCode::read).value, handles[3]);
  for (const DosHandle handle : handles) {
    EXPECT_TRUE(dos_.close(handle).ok());
  }
  EXPECT_EQ(dos_.close(5).error, dos_error::invalid_handle);
  EXPECT_EQ(dos_.close(2).error, dos_error::invalid_handle);
}

TEST_F(HostDosTest, TheHostRefusingDescriptorsIsTooManyOpenFiles) {
  write_host_file("DOC.TXT", "d");
  const std::string name = canonical("DOC.TXT");
  EXPECT_EQ(run_in_child([&] {
              const int lowest_free = dup(0);
              CHILD_CHECK(lowest_free >= 0);
              close(lowest_free);
              const rlimit limit{static_cast<rlim_t>(lowest_free),
                                 static_cast<rlim_t>(lowest_free)};
              CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);
              const DosAnswer answer = dos_.open(name, AccessCode::read);
              CHILD_CHECK(answer.error == dos_error::too_many_open_files);
              CHILD_CHECK(dos_.extended_error() == dos_error::too_many_open_files);
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, AReadOnlyFileIsAccessDeniedForWriting) {
  write_host_file("locked.txt", "locked");
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
  const std::string name = canonical("LOCKED.TXT");
  // Root may write any file: the check runs as the unprivileged user "nobody".
  EXPECT_EQ(run_in_child([&] {
              if (geteuid() == 0) {
                CHILD_CHECK(setgroups(0, nullptr) == 0);
                CHILD_CHECK(setgid(65534) == 0);
                CHILD_CHECK(setuid(65534) == 0);
              }
              const DosAnswer write = dos_.open(name, AccessCode::write);
              CHILD_CHECK(write.error == dos_error::access_denied);
              CHILD_CHECK(dos_.extended_error() == dos_error::access_denied);
              CHILD_CHECK(dos_.create(name, 0).error == dos_error::access_denied);
              const DosAnswer read = dos_.open(name, AccessCode::read);
              CHILD_CHECK(read.ok());
              CHILD_CHECK(dos_.close(read.value).ok());
              return 0;
            }),
            0);
  EXPECT_EQ(read_host_file("locked.txt"), "locked");
}

TEST_F(HostDosTest, CreateMakesTheComponentItselfWithTheUmaskApplied) {
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_.close(created.value).ok());
  struct stat status {};
  ASSERT_EQ(stat("ODD.TXT", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(status.st_size, 0);
}

TEST_F(HostDosTest, CreateEmptiesTheFileThatTheDosFormFinds) {
  write_host_file("odd.txt", "old contents");
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_.close(created.value).ok());
  EXPECT_EQ(read_host_file("odd.txt"), "");
  struct stat status {};
  EXPECT_NE(lstat("ODD.TXT", &status), 0);
}

TEST_F(HostDosTest, OpeningForWritingKeepsTheContentsUntilTheCut) {
  write_host_file("keep.txt", "12345");
  DosHandle handle = open_ok(canonical("KEEP.TXT"), AccessCode::write);
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(read_host_file("keep.txt"), "12345");

  handle = open_ok(canonical("KEEP.TXT"), AccessCode::write);
  EXPECT_TRUE(dos_.write(handle, {}).ok());
  EXPECT_EQ(read_host_file("keep.txt"), "");
  EXPECT_TRUE(dos_.close(handle).ok());
}

TEST_F(HostDosTest, TheCutHandsOverWhatIsHeldAndCutsAtThePosition) {
  write_host_file("cut.txt", std::string(1000, 'x'));
  const DosHandle handle = open_ok(canonical("CUT.TXT"), AccessCode::write);
  EXPECT_EQ(dos_.write(handle, bytes_of("0123456789")).value, 10);
  EXPECT_TRUE(dos_.write(handle, {}).ok());
  EXPECT_EQ(read_host_file("cut.txt"), "0123456789"); // before the close
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(read_host_file("cut.txt"), "0123456789");
}

// --- Reading and writing through the gathering block ---------------------------------

TEST_F(HostDosTest, GatheredWritesGiveTheSameBytes) {
  const std::size_t block = HostFile::block_size;
  const std::string text = pattern(3 * block + 123);
  const DosHandle handle = open_ok(canonical("ODD.TXT").insert(0, ""), AccessCode::write);
  (void)handle;
  // ODD.TXT does not exist: the open fails; create it as the run-time does.
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  // Sizes around the block: small calls, one that crosses a block's end, and one longer
  // than a block, which goes straight to the host when nothing is held.
  const std::size_t sizes[] = {512, 1, 700, block - 1213, 512, block + 5, 3, block / 2};
  std::size_t written = 0;
  std::size_t next_size = 0;
  while (written < text.size()) {
    const std::size_t size =
        std::min({sizes[next_size++ % std::size(sizes)], text.size() - written,
                  std::size_t{largest_dos_transfer()}});
    const DosAnswer answer =
        dos_.write(created.value, bytes_of(std::string_view(text).substr(written, size)));
    ASSERT_TRUE(answer.ok());
    ASSERT_EQ(answer.value, size);
    written += size;
  }
  EXPECT_TRUE(dos_.close(created.value).ok());
  EXPECT_EQ(read_host_file("ODD.TXT"), text);
}
