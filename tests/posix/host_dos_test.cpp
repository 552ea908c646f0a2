// The host DOS on real files, directories, devices and terminals. Each test works in a
// scratch directory under /tmp that it makes its working directory; tests that change
// process-wide state (signals, standard handles, limits, user, mounts) run in a child.

#include "platform/posix/host_dos.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_file_io.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_terminal_modes.h"
#include "platform/posix/terminal_restore.h"
#include "platform/posix/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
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
  // The result goes through a pipe as a whole int, because an exit status keeps only 8 bits: a
  // result of 1280 would come back as 1280 mod 256 = 0 and look like a pass.
  int result_pipe[2];
  if (pipe(result_pipe) != 0) {
    return -1;
  }
  const pid_t child = fork();
  // The child works on a copy of the process, so objects that `body` reaches by reference are the
  // child's own. A failed EXPECT in the child would be lost to the parent's test run; the number
  // sent back is what counts.
  if (child == 0) {
    close(result_pipe[0]);
    int result = 0;
    try {
      result = body();
    } catch (...) {
      // A thrown exception gets its own value, apart from 0, a positive line and -1. Let through,
      // it would unwind into the child's copy of the test run and go on from there.
      result = -2;
    }
    (void)!write(result_pipe[1], &result, sizeof result);
    // Leaves without running destructors of the caller's frames, exit handlers or stdio flushes.
    // Otherwise the child could remove the scratch directory the parent still uses and print
    // buffered output a second time.
    _exit(0);
  }
  // The parent must give up its write end before it reads. If the child is killed before it
  // writes, the pipe then has no writer left and the read answers 0; with this end open it would
  // wait for ever.
  close(result_pipe[1]);
  int result = -1;
  // End of file (0), a failed read (-1, converted to unsigned) and a short count all differ from
  // the size of an int, so each of them becomes -1.
  if (read(result_pipe[0], &result, sizeof result) != sizeof result) {
    result = -1;
  }
  close(result_pipe[0]);
  int status = 0;
  // Reaps the child, and so also waits until its descriptors are closed before the caller goes on
  // to look at the files it used.
  waitpid(child, &status, 0);
  return result;
}

// Reads by the host's own path, past any HostDos, so bytes that a HostDos still holds in its block
// do not show. A file that cannot be opened gives "", the same as an empty one.
std::string read_host_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces what was there. The stream is closed on return, so the bytes are already in the file
// for the next step. A relative path counts from the working directory of the moment, which
// matters after a chdir.
void write_host_file(const std::string& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Changes a to z only ('a' 97 - 32 = 'A' 65), whatever the locale. Digits, separators and bytes
// above 127 pass unchanged, as they do in the DOS forms this is compared with.
std::string upper_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

// The span only borrows the text. A temporary string passed directly inside a call lives until the
// end of that full expression, so `dos_.write(handle, bytes_of(std::string(...)))` works; keeping
// the span longer would not.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A text that is not periodic in any block size that matters here.
std::string pattern(std::size_t length) {
  // The text depends on nothing but the length, so a failing comparison repeats exactly, and a
  // shorter pattern is the beginning of a longer one.
  std::string text(length, '\0');
  std::uint32_t state = 12345;
  for (char& c : text) {
    // Unsigned arithmetic wraps modulo 2^32 by definition. The first step gives 3554416254, or
    // 0xD3DC167E, so the first byte is 0xD3.
    state = state * 1103515245u + 12345u;
    // Takes the top byte, because the low bits of such a generator repeat quickly: its lowest 8
    // bits come round every 256 steps, which would hide a block shifted by 256 bytes.
    c = static_cast<char>(state >> 24);
  }
  return text;
}

// The directory being listed is itself open during the count and adds one. That is the same in
// every call, so two counts can be compared, but a single count is no exact figure.
std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// What RecordingHandler throws to leave a DOS call. It has no base class, so a catch of
// std::exception on the way would not stop it.
struct Abandoned {};

// Stands in for the program's handler in both of its possible behaviours: with `abandons` it
// throws out of the DOS call that reported the failure; without it, it returns and lets that call
// finish with an error.
class RecordingHandler : public CriticalErrorHandler {
public:
  explicit RecordingHandler(bool abandons) : abandons_(abandons) {}

  CriticalResponse on_critical_error(const CriticalError& error) override {
    // Recorded before the throw, so a test can still examine the error after the call was
    // abandoned.
    errors.push_back(error);
    if (abandons_) {
      throw Abandoned{};
    }
    return CriticalResponse::fail;
  }
  void on_end_from_outside() override {
    // Counted before the throw for the same reason; a count above 1 would show that one signal had
    // been told twice.
    ++ends_from_outside;
    if (abandons_) {
      throw Abandoned{};
    }
  }

  std::vector<CriticalError> errors;
  int ends_from_outside = 0;

private:
  bool abandons_;
};

// A pseudo-terminal: the master here, the slave by its name.
class PseudoTerminal {
public:
  PseudoTerminal() {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process,
    // which would send its Ctrl-C and hang-up signals here.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      // The slave can be opened only after grantpt and unlockpt. ptsname returns a static buffer,
      // so the name is copied at once; it stays empty when one of the steps failed, and usable()
      // reads that.
      slave_name_ = ptsname(master_);
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) {
      close(master_);
    }
  }
  // The object owns the master descriptor: a copy would close it a second time and could hit an
  // unrelated file that had since taken the number.
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  [[nodiscard]] bool usable() const { return !slave_name_.empty(); }
  [[nodiscard]] int master() const { return master_; }
  [[nodiscard]] const std::string& slave_name() const { return slave_name_; }
  // The caller owns the descriptor and closes it, or leaves it to the end of the child. Each call
  // makes a separate one, which some tests need for records kept per descriptor.
  [[nodiscard]] int open_slave() const {
    return open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  // The slave's modes, seen through a descriptor of its own.
  [[nodiscard]] termios slave_modes() const {
    // Modes belong to the terminal, not to a descriptor, so this sees changes made through any
    // other one. Zeroed first: if the query fails, all flags read as clear.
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

// These flags must all be on before Ctrl-C checking is turned off and all be clear while it is
// off. Without ISIG a Ctrl-C arrives as an ordinary byte instead of raising SIGINT; without ICANON
// a key is delivered without waiting for Enter.
constexpr tcflag_t run_mode_flags = ECHO | ICANON | ISIG;

// Gives each test an empty directory as the working directory, a fixed umask and a HostDos without
// arguments. Working directory and umask belong to the whole process, so TearDown has to put both
// back for the tests that follow.
class HostDosTest : public testing::Test {
protected:
  void SetUp() override {
    // Taken before the chdir and kept as a descriptor, so the way back does not depend on the old
    // directory's path.
    saved_directory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char scratch[] = "/tmp/vdXXXXXX"; // 8 letters and digits: its DOS form is its upper case
    // mkdtemp replaces the six X's in place, which is why the name is a writable array. The
    // directory it makes has mode 0700, closed to other users.
    ASSERT_NE(mkdtemp(scratch), nullptr);
    scratch_ = scratch;
    ASSERT_EQ(chdir(scratch_.c_str()), 0);
    // Fixes the permissions that creating a file gives: 0666 without the bits of 022 is 0644,
    // whatever umask the tests were started with.
    saved_umask_ = umask(022);
  }

  void TearDown() override {
    umask(saved_umask_);
    if (saved_directory_ >= 0) {
      // Leaves the scratch directory before it is removed; otherwise the next test would start in
      // a directory that no longer exists.
      EXPECT_EQ(fchdir(saved_directory_), 0);
      close(saved_directory_);
    }
    std::error_code ignored;
    // With an error code, a failed clean-up neither throws nor fails the test. Symbolic links are
    // removed themselves and not followed.
    std::filesystem::remove_all(scratch_, ignored);
  }

  // The scratch directory as drive C: knows it.
  [[nodiscard]] std::string dos_scratch() const { return "TMP\\" + upper_case(scratch_.substr(5)); }
  // For a scratch directory /tmp/vdAb12Cd, "X.TXT" becomes C:\TMP\VDAB12CD\X.TXT. The result is
  // anchored at the scratch directory, also after a test has changed into a directory below it.
  // `rest` is taken as it is, so the caller writes it in DOS form.
  [[nodiscard]] std::string canonical(std::string_view rest) const {
    return "C:\\" + dos_scratch() + "\\" + std::string(rest);
  }

  // Uses EXPECT because a function that returns a value cannot ASSERT: a failed open is reported
  // by name and the test goes on with the answer's value.
  DosHandle open_ok(std::string_view name, AccessCode access) {
    const DosAnswer answer = dos_.open(name, access);
    EXPECT_TRUE(answer.ok()) << name << " answered " << answer.error;
    return answer.value;
  }

  // An answer of 0 bytes means the end, so `chunk` must be above 0. DOS counts are 16 bits wide,
  // and callers stay at or below 65535.
  std::string read_through_dos(DosHandle handle, std::size_t chunk) {
    std::string text;
    std::vector<std::uint8_t> buffer(chunk);
    for (;;) {
      const DosAnswer answer = dos_.read(handle, buffer);
      EXPECT_TRUE(answer.ok());
      if (!answer.ok() || answer.value == 0) {
        return text;
      }
      // Takes just the bytes of this answer: the last read is usually shorter than the buffer,
      // whose tail still holds bytes of the read before.
      text.append(reinterpret_cast<const char*>(buffer.data()), answer.value);
    }
  }

  // Looks the name up afresh at each call and closes the handle again, so a test can ask for
  // several names in a row without filling the handle table.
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
  // Declared after `screen_`, which it is built on, and so destroyed before it. It is constructed
  // before SetUp changes directory, so the tests rely on it asking for the working directory when
  // a name is used, not when it is built.
  HostDos dos_{{}, screen_};
};

// --- DOS forms, the working directory and the drive ------------------------------------

struct DosFormCase {
  const char* host_name;
  const char* form;
};

TEST(DosForm, FollowsTheComponentRuleAndMendsWhatItRefuses) {
  // "longfilename.txt" shows the counting: eight characters give LONGFILE, the ninth begins the
  // extension NAM, and all that follows is dropped, its own dot included. In "a+b,c;d=e" the
  // refused characters each become "_" first, so A_B_C_D_ fills the name part and E is the
  // extension. Leading dots vanish before anything is counted.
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
  // Two ways of counting meet here: the current drive counts from A = 0, so C is 2, while the
  // directory call counts from A = 1, so C is 3.
  EXPECT_EQ(dos_.current_drive(), 2);
  EXPECT_EQ(dos_.current_directory(3), dos_scratch());

  ASSERT_EQ(mkdir("Long Directory.name.x", 0755), 0);
  ASSERT_EQ(mkdir("Long Directory.name.x/sub.dir.z", 0755), 0);
  ASSERT_EQ(chdir("Long Directory.name.x/sub.dir.z"), 0);
  // Each component is formed separately. "Long Directory.name.x" gives LONG DIR and then ECT,
  // which leaves no room for its own dots; "sub.dir.z" keeps its first dot, and ".z" falls past
  // the third extension character.
  EXPECT_EQ(dos_.current_directory(3), dos_scratch() + "\\LONG DIR.ECT\\SUB.DIR");

  ASSERT_EQ(chdir("/"), 0);
  // The root answers an empty string, without a backslash, just as the answers above begin without
  // one.
  EXPECT_EQ(dos_.current_directory(3), "");
}

TEST_F(HostDosTest, OnlyDriveCExists) {
  // The numbers around 3, the last letter, and 0, which gets no answer either.
  for (const std::uint8_t drive : {0, 1, 2, 4, 26}) {
    EXPECT_EQ(dos_.current_directory(drive), std::nullopt) << int{drive};
  }
  write_host_file("x.txt", "x");
  const std::string path = "\\" + dos_scratch() + "\\X.TXT";
  // The small "c:" is refused as well: canonical names are in upper case, and the drive letter is
  // compared as written.
  for (const char* drive : {"A:", "D:", "c:"}) {
    const DosAnswer answer = dos_.open(drive + path, AccessCode::read);
    EXPECT_EQ(answer.error, dos_error::path_not_found) << drive;
    EXPECT_EQ(dos_.extended_error(), dos_error::path_not_found);
  }
  // The same path under "C:" succeeds, so the refusals above came from the drive alone and not
  // from a missing file.
  EXPECT_EQ(contents_via_dos("C:" + path), "x");
}

TEST_F(HostDosTest, VersionAndCommandTail) {
  EXPECT_EQ(dos_.version().major, 5);
  EXPECT_EQ(dos_.version().minor, 0);
  // Without arguments the tail is still closed by its carriage return.
  EXPECT_EQ(dos_.command_tail(), "\r");
  HostDos one({"report.txt"}, screen_);
  EXPECT_EQ(one.command_tail(), "report.txt\r");
  // One blank goes between arguments, and blanks inside an argument stay. The empty last argument
  // adds nothing but its separator, hence the blank before the carriage return.
  HostDos several({"a", "b  c", ""}, screen_);
  EXPECT_EQ(several.command_tail(), "a b  c \r");
}

TEST_F(HostDosTest, TheCommandTailWritesTheNameOfAnExistingFileInDosForms) {
  write_host_file("report-2024.txt", "named");
  ASSERT_EQ(mkdir("Sub Dir.x", 0755), 0);
  write_host_file("Sub Dir.x/.profile", "");
  ASSERT_EQ(mkdir("Sub Dir.x/inner", 0755), 0);
  // On the host "deep/.." is "Sub Dir.x", where the link leads; read as text it is the scratch
  // directory.
  ASSERT_EQ(symlink("Sub Dir.x/inner", "deep"), 0);
  // With a file of this name in both directories, the "deep/.." case finds one either way. What
  // leaves it as typed is that the two readings name different files.
  write_host_file("Sub Dir.x/report-2024.txt", "");
  // "report-2024.txt" becomes REPORT-2.024: eight characters, then three, its own dot left out.
  // The pair "Sub" and "Dir.x/../report-2024.txt" shows that the arguments are joined first and
  // the joined text is tried as one file name.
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
    // A HostDos takes its arguments when it is built, so each case needs one of its own.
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
  // The answer's value is the number of bytes read; the rest of the 16-byte buffer is still zero
  // and must stay out of the comparison.
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + read.value), "named");
  EXPECT_TRUE(dos.close(opened.value).ok());
  // `dos_` was built without arguments and knows of no typed file. It goes by byte order, in which
  // "report-2024.pdf" comes before "report-2024.txt".
  EXPECT_EQ(contents_via_dos(canonical("REPORT-2.024")), "neighbour") << "without the tail";
}

// --- Name look-up ----------------------------------------------------------------------

TEST_F(HostDosTest, AnEntryNamedExactlyLikeTheComponentWins) {
  // Both entries have the DOS form REPORT.TXT, so the form alone could not choose between them.
  write_host_file("REPORT.TXT", "exact");
  write_host_file("report.txt", "lower");
  EXPECT_EQ(contents_via_dos(canonical("REPORT.TXT")), "exact");
}

TEST_F(HostDosTest, OtherwiseTheEntryWhoseDosFormMatches) {
  // One file for each way a form can differ from its name: letter case, the inserted dot, the
  // stripped leading dot and the mended second dot.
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
  // Written in reverse order, so that neither the order of creation nor the time can give the
  // expected answer. None is spelled exactly REPORT.TXT. In bytes "R" (0x52) precedes "r" (0x72),
  // and "RE" precedes "Re", which puts "REPORT.txt" first.
  write_host_file("report.txt", "third");
  write_host_file("Report.txt", "second");
  write_host_file("REPORT.txt", "first");
  EXPECT_EQ(contents_via_dos(canonical("REPORT.TXT")), "first");
}

TEST_F(HostDosTest, AnEmptyExtensionIsNoExtension) {
  write_host_file("notes", "plain");
  // "notes" has the form NOTES, without a dot, so the comparison must treat NOTES. as equal to it.
  EXPECT_EQ(contents_via_dos(canonical("NOTES.")), "plain");
  // ".memo" also has the form MEMO, and "." (0x2E) sorts before "M" (0x4D). By byte order alone it
  // would win; the exact-name rule has to apply even when the component carries an empty
  // extension.
  write_host_file(".memo", "dotted");
  write_host_file("MEMO", "exact");
  EXPECT_EQ(contents_via_dos(canonical("MEMO.")), "exact"); // ".memo" sorts first, yet loses
  write_host_file("list.", "with dot");
  // The other direction: the form of "list." keeps its dot, LIST., and the component has none.
  EXPECT_EQ(contents_via_dos(canonical("LIST")), "with dot");

  const DosAnswer created = dos_.create(canonical("ODD."), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_.close(created.value).ok());
  struct stat status {};
  // The new entry is "ODD" on the host; the dot is left off instead of becoming part of the name.
  EXPECT_EQ(lstat("ODD", &status), 0);
}

TEST_F(HostDosTest, DirectoriesOnTheWayAreLookedUpTheSameWay) {
  // "Some Papers" becomes SOME PAP.ERS and "draft.text" becomes DRAFT.TEX, so both components have
  // to be found through their forms.
  ASSERT_EQ(mkdir("Some Papers", 0755), 0);
  write_host_file("Some Papers/draft.text", "draft");
  EXPECT_EQ(contents_via_dos(canonical("SOME PAP.ERS\\DRAFT.TEX")), "draft");
  EXPECT_EQ(contents_via_dos(canonical("SOME PAP.ERS/DRAFT.TEX")), "draft"); // "/" typed
}

TEST_F(HostDosTest, AbsoluteNamesStartAtTheRoot) {
  // The scratch directory is the working directory here, so the device is reached only if the name
  // is followed from the root; "dev" and "null" are found through their forms.
  const DosHandle handle = open_ok("C:/DEV/NULL", AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_TRUE(dos_.close(open_ok("C:\\DEV\\NULL", AccessCode::write)).ok());
}

TEST_F(HostDosTest, ANameAlwaysReachesTheWorkingDirectoryItself) {
  // The sibling is named exactly like the working directory's DOS form; a name that
  // begins with the working directory still reaches the working directory.
  ASSERT_EQ(mkdir("Long Directory.name", 0755), 0);
  // By the exact-name rule this sibling would win at an ordinary look-up; the chdir below is what
  // turns the choice.
  ASSERT_EQ(mkdir("LONG DIR.ECT", 0755), 0);
  write_host_file("Long Directory.name/x.txt", "working");
  write_host_file("LONG DIR.ECT/X.TXT", "sibling");
  ASSERT_EQ(chdir("Long Directory.name"), 0);
  // The look-up has to notice that the component's form matches the next step of the path to the
  // working directory before it prefers an exact entry.
  EXPECT_EQ(contents_via_dos(canonical("LONG DIR.ECT\\X.TXT")), "working");
}

TEST_F(HostDosTest, AncestorsOfTheWorkingDirectoryAreKnownByTheirDosForms) {
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("a/b", 0755), 0);
  ASSERT_EQ(mkdir("other", 0755), 0);
  write_host_file("a/note.txt", "parent");
  write_host_file("other/file.txt", "sibling");
  // From here A is on the way to the working directory and OTHER is not, so the two checks take a
  // component on that path and one beside it.
  ASSERT_EQ(chdir("a/b"), 0);
  EXPECT_EQ(contents_via_dos(canonical("A\\NOTE.TXT")), "parent");
  EXPECT_EQ(contents_via_dos(canonical("OTHER\\FILE.TXT")), "sibling");
}

TEST_F(HostDosTest, NoNameLeadsOutOfWhatItNames) {
  write_host_file("report.txt", "r");
  // Both names would lead to existing places if the host were left to resolve their dots; the
  // look-up has to refuse the component itself.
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
  // What is absent decides the answer: the last component gives "file not found", a directory
  // before it "path not found". A directory that exists is "access denied", also with a trailing
  // backslash and for the root.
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
    // The extended error is asked after each call, so it must have been renewed by that call and
    // not left from the case before.
    EXPECT_EQ(dos_.extended_error(), c.error) << c.name;
  }
  EXPECT_EQ(dos_.create(canonical("SUB"), 0).error, dos_error::access_denied);
  // For a file to be created the last component may be absent, but the directory before it may
  // not.
  EXPECT_EQ(dos_.create(canonical("NODIR\\ODD.TXT"), 0).error, dos_error::path_not_found);
}

TEST_F(HostDosTest, HandlesStartAtFiveAndEndAtTheTableLimit) {
  std::vector<DosHandle> handles;
  // Opens until it is refused: handles 5 to 255 make 251. The host's own descriptor limit has to
  // leave room for that many, because its refusal gives the same error and the loop would end
  // early.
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
  // Frees handle 8 in the middle of a full table: the next open must take the freed number. The
  // list stays right, since the same value is in use again, and the loop below closes each handle
  // once.
  EXPECT_TRUE(dos_.close(handles[3]).ok());
  EXPECT_EQ(dos_.open("C:\\DEV\\NULL", AccessCode::read).value, handles[3]);
  for (const DosHandle handle : handles) {
    EXPECT_TRUE(dos_.close(handle).ok());
  }
  EXPECT_EQ(dos_.close(5).error, dos_error::invalid_handle);
  // Of the standard handles only input and output are served, so 2 is as invalid as a closed one.
  EXPECT_EQ(dos_.close(2).error, dos_error::invalid_handle);
}

TEST_F(HostDosTest, TheHostRefusingDescriptorsIsTooManyOpenFiles) {
  write_host_file("DOC.TXT", "d");
  const std::string name = canonical("DOC.TXT");
  EXPECT_EQ(
      run_in_child([&] {
        // dup answers with the lowest free descriptor, say 7. Made the limit, it allows 0 to 6,
        // which are all taken, so the next open on the host must fail.
        const int lowest_free = dup(0);
        CHILD_CHECK(lowest_free >= 0);
        close(lowest_free);
        const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
        // The hard limit is lowered too and might not be raised again, so this belongs in a child.
        // Its result pipe is already open and goes on working.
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
  // mkdtemp made the directory 0700. Without this the other user could not pass through it, and
  // the read that has to succeed below would fail as well.
  ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
  const std::string name = canonical("LOCKED.TXT");
  // Root may write any file: the check runs as the unprivileged user "nobody".
  EXPECT_EQ(run_in_child([&] {
              if (geteuid() == 0) {
                // The order matters: groups first, then the group, the user last, because after
                // setuid the process no longer has the right to change the others.
                CHILD_CHECK(setgroups(0, nullptr) == 0);
                CHILD_CHECK(setgid(65534) == 0);
                CHILD_CHECK(setuid(65534) == 0);
              }
              const DosAnswer write = dos_.open(name, AccessCode::write);
              CHILD_CHECK(write.error == dos_error::access_denied);
              CHILD_CHECK(dos_.extended_error() == dos_error::access_denied);
              // Creating over an existing file empties it, so it needs write permission on the
              // file too; the check after the child shows that the contents survived.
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
  // 0644 is 0666 less the fixture's umask 022; the mask 07777 takes the file type out of the
  // comparison.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(status.st_size, 0);
}

// Create looks for an existing entry first and makes a new one only when none matches. Otherwise a
// second file "ODD.TXT" would appear beside "odd.txt", and later look-ups would prefer it.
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
  // A write of no bytes is DOS's way to cut a file at the current position, which is 0 right after
  // the open. Opening alone, as the first half shows, must not shorten anything.
  EXPECT_TRUE(dos_.write(handle, {}).ok());
  EXPECT_EQ(read_host_file("keep.txt"), "");
  EXPECT_TRUE(dos_.close(handle).ok());
}

TEST_F(HostDosTest, TheCutHandsOverWhatIsHeldAndCutsAtThePosition) {
  write_host_file("cut.txt", std::string(1000, 'x'));
  const DosHandle handle = open_ok(canonical("CUT.TXT"), AccessCode::write);
  // The ten bytes may still wait in the block. The cut has to put them into the file and then end
  // it at position 10, so 1000 bytes become these 10.
  EXPECT_EQ(dos_.write(handle, bytes_of("0123456789")).value, 10);
  EXPECT_TRUE(dos_.write(handle, {}).ok());
  EXPECT_EQ(read_host_file("cut.txt"), "0123456789"); // before the close
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(read_host_file("cut.txt"), "0123456789");
}

// --- Reading and writing through the gathering block ---------------------------------

// Sizes around the block's: small calls, calls that cross a block's end, and the largest
// a DOS call can ask for.
constexpr std::size_t transfer_sizes[] = {512, 1,     700, HostFile::block_size - 1213,
                                          512, 65535, 3,   HostFile::block_size / 2};

TEST_F(HostDosTest, GatheredWritesGiveTheSameBytes) {
  // The extra 123 bytes leave a partly filled block at the end, which reaches the file at the
  // close.
  const std::string text = pattern(3 * HostFile::block_size + 123);
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  std::size_t written = 0;
  for (std::size_t call = 0; written < text.size(); ++call) {
    // Goes round the table of sizes and clips the last call to what is left. The first four sizes
    // add up to exactly one block: 512 + 1 + 700 = 1213, and the fourth is the block less 1213.
    // Later calls cross a block's end.
    const std::size_t size =
        std::min(transfer_sizes[call % std::size(transfer_sizes)], text.size() - written);
    const DosAnswer answer =
        dos_.write(created.value, bytes_of(std::string_view(text).substr(written, size)));
    ASSERT_TRUE(answer.ok());
    ASSERT_EQ(answer.value, size);
    written += size;
  }
  EXPECT_TRUE(dos_.close(created.value).ok());
  EXPECT_EQ(read_host_file("ODD.TXT"), text);
}

TEST_F(HostDosTest, ReadAheadDeliversTheSameBytes) {
  // Two whole blocks and a part, so reading ahead has to refill more than once and to stop at a
  // short block.
  const std::string text = pattern(2 * HostFile::block_size + 777);
  write_host_file("doc.txt", text);
  // One byte is served from the block again and again, 512 divides it evenly, and 65535, the
  // largest count a DOS call can carry, does not.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{512}, std::size_t{65535}}) {
    const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
    EXPECT_EQ(read_through_dos(handle, chunk), text) << chunk;
    EXPECT_TRUE(dos_.close(handle).ok());
  }
}

TEST_F(HostDosTest, WrittenBytesWaitInTheBlockUntilADiskReset) {
  const DosAnswer created = dos_.create(canonical("EVEN.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(dos_.write(created.value, bytes_of(std::string(700, 'e'))).value, 700);
  // 700 bytes do not fill the block, so the host's file is still empty although the write answered
  // that it took them all.
  EXPECT_EQ(read_host_file("EVEN.TXT").size(), 0u);
  dos_.disk_reset();
  EXPECT_EQ(read_host_file("EVEN.TXT"), std::string(700, 'e'));
  EXPECT_TRUE(dos_.close(created.value).ok());
  // The close must not hand over again what the disk reset already did; otherwise the file would
  // be 1400 bytes long.
  EXPECT_EQ(read_host_file("EVEN.TXT"), std::string(700, 'e'));
}

TEST_F(HostDosTest, AFullBlockGoesToTheHostAtOnce) {
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  // One block and one more write, so that the file's size is seen both when the block fills and
  // when the next one begins.
  const std::string text = pattern(HostFile::block_size + 512);
  for (std::size_t offset = 0; offset < text.size(); offset += 512) {
    EXPECT_EQ(dos_.write(created.value, bytes_of(std::string_view(text).substr(offset, 512))).value,
              512);
    const std::size_t on_disk = read_host_file("ODD.TXT").size();
    // The size on the host steps from 0 to a whole block with the write that fills it. The extra
    // 512 bytes then wait in the next block, so the size stays there until the close.
    EXPECT_EQ(on_disk, offset + 512 < HostFile::block_size ? 0 : HostFile::block_size) << offset;
  }
  EXPECT_TRUE(dos_.close(created.value).ok());
  EXPECT_EQ(read_host_file("ODD.TXT"), text);
}

// --- Character devices -----------------------------------------------------------------

TEST_F(HostDosTest, DevNullIsACharacterDevice) {
  const DosHandle handle = open_ok("C:\\DEV\\NULL", AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  std::uint8_t byte = 0;
  // Nothing to read is the answer 0 without an error, as at the end of a file.
  EXPECT_EQ(dos_.read(handle, {&byte, 1}).value, 0);
  EXPECT_TRUE(dos_.close(handle).ok());

  const DosHandle output = open_ok("C:\\DEV\\NULL", AccessCode::write);
  EXPECT_EQ(dos_.write(output, bytes_of("hello")).value, 5);
  EXPECT_TRUE(dos_.write(output, {}).ok()); // a cut does nothing to a device
  EXPECT_TRUE(dos_.close(output).ok());
}

TEST_F(HostDosTest, AFifoIsReadAsACharacterDeviceWithoutWaitingForMore) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  // Held open for writing here, so that the open for reading finds a writer.
  const int writer = open("pipe", O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const DosHandle handle = open_ok(canonical("PIPE"), AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  // Asks for raw mode on something that is no terminal. The handle remembers the request and
  // reports it back, although the pipe itself has no modes to change.
  EXPECT_TRUE(dos_.set_device_information(handle, 0x00A0).ok());
  EXPECT_EQ(dos_.device_information(handle).value,
            device_info::char_device | device_info::raw_mode);

  ASSERT_EQ(write(writer, "ab", 2), 2);
  std::uint8_t buffer[512];
  ASSERT_EQ(dos_.read(handle, {buffer, 1}).value, 1);
  EXPECT_EQ(buffer[0], 'a');
  // Only one byte is left: the call asking for 512 answers with it instead of waiting.
  ASSERT_EQ(dos_.read(handle, buffer).value, 1);
  EXPECT_EQ(buffer[0], 'b');
  close(writer);
  // With the last writer gone a pipe answers its end at once, where the reads above would have
  // waited.
  EXPECT_EQ(dos_.read(handle, {buffer, 1}).value, 0);
  EXPECT_TRUE(dos_.close(handle).ok());
}

// What a run of one-byte reads delivered, and the answer that stopped it, if any.
std::string run_text(const DosRunAnswer& run, const std::uint8_t* bytes) {
  // Puts both halves of an answer into one string to compare. "abc" ran without a stop; " stopped
  // by 0/0" is the end of the input, error 0 with 0 bytes; " stopped by 6/0" is an invalid handle.
  // `bytes` must be the buffer the run was given.
  std::string text(reinterpret_cast<const char*>(bytes), run.delivered);
  if (run.stop) {
    text +=
        " stopped by " + std::to_string(run.stop->error) + "/" + std::to_string(run.stop->value);
  }
  return text;
}

TEST_F(HostDosTest, ARunOfByteReadsTakesWhatAFifoHasReadyAndWaitsForTheFirstByteOnly) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const int writer = open("pipe", O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const DosHandle handle = open_ok(canonical("PIPE"), AccessCode::read);
  std::uint8_t buffer[512];

  // Three bytes ready: a run of 512 answers with them instead of waiting for more.
  ASSERT_EQ(write(writer, "abc", 3), 3);
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "abc");
  // A run shorter than what is ready leaves the rest for the next call, single or run.
  ASSERT_EQ(write(writer, "defgh", 5), 5);
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, {buffer, 2}), buffer), "de");
  // Mixes the two kinds of call on purpose: a byte that a run had taken too many and kept to
  // itself would be missing here.
  ASSERT_EQ(dos_.read(handle, {buffer, 1}).value, 1);
  EXPECT_EQ(buffer[0], 'f');
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "gh");
  // The first byte of a run is waited for; a Ctrl-Z is a byte like any other.
  std::thread later([writer] {
    // The delay lets the run below start waiting on an empty pipe. Both bytes are written in one
    // call, so the run finds them together.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(writer, "\x1a\r", 2), 2);
  });
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "\x1a\r");
  // The thread writes through `writer`, so it has to end before that descriptor is closed.
  later.join();
  close(writer);
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), " stopped by 0/0");
  EXPECT_TRUE(dos_.close(handle).ok());
  // On a closed handle the run stops before its first byte, with the same error that single calls
  // give.
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), " stopped by 6/0");
}

#ifdef F_GETPIPE_SZ
// Read as a file, a pipe holds 256 KiB, so that its writer and the program take turns less
// often than every 64 KiB; opened for writing, it keeps the host's size.
TEST_F(HostDosTest, AFifoReadAsAFileHolds256KiB) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  // Opened for both directions, it lets each of the opens below find its other side, and it gives
  // a descriptor to ask the size through: the size belongs to the pipe, not to one end.
  const int other_end = open("pipe", O_RDWR | O_CLOEXEC);
  ASSERT_GE(other_end, 0);
  const int usual = fcntl(other_end, F_GETPIPE_SZ);
  // The writer is opened first, so that the unchanged size can be seen before the reader enlarges
  // the pipe.
  const DosHandle writer = open_ok(canonical("PIPE"), AccessCode::write);
  EXPECT_EQ(fcntl(other_end, F_GETPIPE_SZ), usual);
  const DosHandle reader = open_ok(canonical("PIPE"), AccessCode::read);
  // At least, not exactly: the kernel may round the size up.
  EXPECT_GE(fcntl(other_end, F_GETPIPE_SZ), 256 * 1024);
  EXPECT_TRUE(dos_.close(reader).ok());
  EXPECT_TRUE(dos_.close(writer).ok());
  close(other_end);
}
#endif

TEST_F(HostDosTest, ARunOfByteReadsOnADiskFileDeliversItsBytesThenTheEnd) {
  write_host_file("doc.txt", "abcdef");
  const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
  // Smaller than the file, so six bytes take a full run of four and a short one of two. The end is
  // then told by a further call, not together with the last bytes.
  std::uint8_t buffer[4];
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "abcd");
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), "ef");
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, buffer), buffer), " stopped by 0/0");
  // An empty run delivers nothing and has no stop, even at the end of the file, where a longer one
  // would stop.
  EXPECT_EQ(run_text(dos_.read_byte_run(handle, {}), buffer), "");
  EXPECT_TRUE(dos_.close(handle).ok());
}

TEST_F(HostDosTest, ADiskFileStaysADiskFileInRawMode) {
  write_host_file("doc.txt", "d");
  const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, 0x0002); // a disk file on drive C
  // The request is accepted, yet the answer afterwards is the same as before: raw mode has no
  // meaning for a disk file and must not make it look like a device.
  EXPECT_TRUE(dos_.set_device_information(handle, 0x0022).ok());
  EXPECT_EQ(dos_.device_information(handle).value, 0x0002);
  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(dos_.device_information(handle).error, dos_error::invalid_handle);
  EXPECT_EQ(dos_.set_device_information(handle, 0x0020).error, dos_error::invalid_handle);
}

TEST_F(HostDosTest, AFullDeviceTakesAShortWrite) {
  const DosHandle handle = open_ok("C:\\DEV\\FULL", AccessCode::write);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  // The device refuses each write for lack of space. On a disk so few bytes would wait in the
  // block; on a device the refusal has to show in this very call, as 0 bytes taken without an
  // error.
  const DosAnswer answer = dos_.write(handle, bytes_of(std::string(512, 'x')));
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(answer.value, 0);
  EXPECT_TRUE(dos_.close(handle).ok());
}

TEST_F(HostDosTest, APipeWithoutReaderTakesAShortWriteAndTheRunGoesOn) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const std::string name = canonical("PIPE");
  EXPECT_EQ(run_in_child([&] {
              // A handler that throws makes a mistake visible: if the broken pipe were reported as
              // a critical error, the exception would leave the body and the child would answer
              // -2.
              RecordingHandler handler(true);
              // Taking over the signals also ignores SIGPIPE. With its default action the write to
              // a pipe without a reader would end the child instead of failing.
              dos_.take_over_vectors(handler);
              // A reader has to exist before the pipe is opened for writing. Opened without
              // waiting, it needs no writer of its own first.
              const int reader = open("pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              CHILD_CHECK(reader >= 0);
              const DosAnswer opened = dos_.open(name, AccessCode::write);
              CHILD_CHECK(opened.ok());
              CHILD_CHECK(dos_.write(opened.value, bytes_of("x")).value == 1);
              // Closes the only reader, so the next write meets a pipe that nobody reads.
              close(reader);
              const DosAnswer answer = dos_.write(opened.value, bytes_of("lost"));
              CHILD_CHECK(answer.ok() && answer.value == 0);
              CHILD_CHECK(handler.errors.empty());
              CHILD_CHECK(dos_.close(opened.value).ok());
              dos_.put_back_vectors();
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, ATerminalInRawModeIsPutBackAtTheClose) {
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  const termios before = terminal.slave_modes();
  // If the terminal did not start with echo and line input on, the checks for raw mode below would
  // prove nothing.
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  const std::string name = "C:" + terminal.slave_name(); // "/" separators, as typed
  // In upper case, as DOS names are, so the device has to be found again through the DOS forms of
  // its components.
  const DosHandle handle = open_ok(upper_case(name), AccessCode::read);
  EXPECT_EQ(dos_.device_information(handle).value, device_info::char_device);
  EXPECT_TRUE(dos_.set_device_information(handle, 0x00A0).ok());
  EXPECT_EQ(dos_.device_information(handle).value, 0x00A0);
  // Seen through another descriptor than the handle's, which shows that the terminal itself was
  // changed.
  const termios raw = terminal.slave_modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u); // Enter gives CR, as on DOS
  EXPECT_EQ(raw.c_cc[VMIN], 1);

  // Writing to the master is typing on the terminal. With ICRNL on, the carriage return would
  // arrive as a line feed; with ICANON on, the read would wait for a whole line.
  ASSERT_EQ(write(terminal.master(), "\r", 1), 1);
  std::uint8_t key = 0;
  ASSERT_EQ(dos_.read(handle, {&key, 1}).value, 1);
  EXPECT_EQ(key, '\r');

  EXPECT_TRUE(dos_.close(handle).ok());
  const termios after = terminal.slave_modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// --- Critical errors -------------------------------------------------------------------

TEST_F(HostDosTest, ADeviceWithoutDriverIsAnUnknownUnit) {
  // Making a device node needs a privilege that is often absent, so the test is skipped and not
  // failed.
  if (mknod("nodriver", S_IFCHR | 0644, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  const std::string name = canonical("NODRIVER");
  RecordingHandler abandoning(true);
  dos_.take_over_vectors(abandoning);
  // Counted before and after the abandoned open: the exception passes through it and must not
  // leave a descriptor behind.
  const std::size_t descriptors = open_descriptor_count();
  EXPECT_THROW((void)dos_.open(name, AccessCode::read), Abandoned);
  EXPECT_EQ(open_descriptor_count(), descriptors);
  ASSERT_EQ(abandoning.errors.size(), 1u);
  EXPECT_EQ(abandoning.errors[0].drive, 2);
  EXPECT_EQ(abandoning.errors[0].code, 1);
  EXPECT_EQ(abandoning.errors[0].device, FailedDevice::character_device);
  EXPECT_EQ(abandoning.errors[0].device_attributes, 0);
  // The extended error is 0x13 plus the critical code, here 0x13 + 1.
  EXPECT_EQ(dos_.extended_error(), 0x14);
  dos_.put_back_vectors();

  // A handler that returns leaves the call done nothing: no handle.
  RecordingHandler returning(false);
  dos_.take_over_vectors(returning);
  // The handler answered "fail", so the open ends with an error of its own, 0x53, instead of the
  // 0x14 that led to the handler.
  EXPECT_EQ(dos_.open(name, AccessCode::read).error, 0x53);
  EXPECT_EQ(returning.errors.size(), 1u);
  dos_.put_back_vectors();
}

// Mounts a small tmpfs under the scratch directory in a mount namespace of the child's
// own, so that nothing outside sees it; false when the host does not allow it.
bool mount_scratch_file_system(const char* directory, const char* options,
                               unsigned long flags = 0) {
  // The directory stays from an earlier child: a test may mount on it again.
  return (mkdir(directory, 0755) == 0 || errno == EEXIST) && unshare(CLONE_NEWNS) == 0 &&
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", directory, "tmpfs", flags, options) == 0;
}

// Tries the real thing once instead of asking for the user: whether it works depends on rights and
// on what a container allows. The child's mount namespace ends with it, so the probe leaves
// nothing mounted.
bool can_mount() {
  return run_in_child([] {
           char directory[] = "/tmp/vdmountXXXXXX";
           CHILD_CHECK(mkdtemp(directory) != nullptr);
           // The order is needed: first a namespace of its own, then private mounts so that
           // nothing spreads back, and only then the mount. The chain stops at the first step that
           // is refused.
           const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                                mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                mount("none", directory, "tmpfs", 0, "size=64k") == 0;
           // Cleans up before the result is checked, since a failed check returns at once. The
           // directory lies on the host's own /tmp, and a mount point cannot be removed while it
           // is in use.
           umount(directory);
           rmdir(directory);
           CHILD_CHECK(mounted);
           return 0;
         }) == 0;
}

// One disk size and one file length, with what the writes and the close must make of them.
// `accepted` and `kept` agree in each case: bytes that a write answered as taken are in the file,
// and no others.
struct FullDiskCase {
  const char* why;
  const char* mount_options;
  // The file's bytes, written in DOS writes of 512 and a last shorter one.
  std::size_t length;
  // What the writes before the first short one take; the short one is answered 0.
  std::size_t accepted;
  // What stays in the file, before the close and after it.
  std::size_t kept;
};

TEST_F(HostDosTest, AFullDiskAnswersTheWriteOrTheCloseThatFindsIt) {
  if (!can_mount()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root in a mount namespace)";
  }
  constexpr std::size_t block = HostFile::block_size;
  // A block is gathered only once the disk has reserved room for all of it; the writes of
  // one it cannot reserve go through, so the first that does not fit is answered short,
  // never the close.
  const FullDiskCase cases[] = {
      {"room for two blocks: the first write of the third is answered short", "size=128k",
       3 * block, 2 * block, 2 * block},
      {"room for a block and a half: the write past it is answered short", "size=100k", 3 * block,
       100 * 1024, 100 * 1024},
      {"room for one block: the last short write is answered short", "size=64k", block + 100, block,
       block},
      {"room for one block: the last full block is answered short, not held to the close",
       "size=64k", block + 512, block, block},
  };
  const std::string name = canonical("FULL\\ODD.TXT");
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(run_in_child([&] {
                // Each case has its own child and so its own mount. The file system is gone when
                // the child ends, and the next case starts with an empty one.
                CHILD_CHECK(mount_scratch_file_system("full", c.mount_options));
                const DosAnswer created = dos_.create(name, 0);
                CHILD_CHECK(created.ok());
                const std::string text = pattern(c.length);
                std::size_t accepted = 0;
                for (std::size_t at = 0; at < text.size(); at += 512) {
                  // At the end of the text substr gives what is left, 100 bytes in one of the
                  // cases.
                  const std::string_view piece = std::string_view(text).substr(at, 512);
                  const DosAnswer answer = dos_.write(created.value, bytes_of(piece));
                  CHILD_CHECK(answer.ok());
                  // A full disk is no error to DOS: the answer is ok and the smaller count tells
                  // it. Writing stops here, as a program would on seeing it.
                  if (answer.value < piece.size()) {
                    CHILD_CHECK(answer.value == 0);
                    break;
                  }
                  accepted += answer.value;
                }
                CHILD_CHECK(accepted == c.accepted);
                // What the host took stays in the file.
                CHILD_CHECK(read_host_file("full/ODD.TXT") == text.substr(0, c.kept));
                // The close has nothing left that could fail, because no byte was taken without
                // room for it.
                CHILD_CHECK(dos_.close(created.value).ok());
                CHILD_CHECK(read_host_file("full/ODD.TXT") == text.substr(0, c.kept));
                return 0;
              }),
              0);
  }
}

// Room reserved for a block is given back at the close: the file takes no more of the
// disk than its bytes.
TEST_F(HostDosTest, NoRoomStaysReservedPastTheEndOfAClosedFile) {
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  const std::string text = pattern(512);
  ASSERT_EQ(dos_.write(created.value, bytes_of(text)).value, 512);
  ASSERT_TRUE(dos_.close(created.value).ok());
  struct stat status {};
  ASSERT_EQ(stat("ODD.TXT", &status), 0);
  EXPECT_EQ(status.st_size, 512);
  // st_blocks counts units of 512 bytes whatever the file system's block size is. With the
  // reservation still in place the file would occupy at least a whole gathering block.
  EXPECT_LT(static_cast<std::size_t>(status.st_blocks) * 512, HostFile::block_size);
  EXPECT_EQ(read_host_file("ODD.TXT"), text);
}

TEST_F(HostDosTest, NoRoomForANewEntryIsAccessDeniedWithExtendedError52) {
  if (!can_mount()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root in a mount namespace)";
  }
  const std::string name = canonical("FULL\\EVEN.TXT");
  EXPECT_EQ(run_in_child([&] {
              // Inodes for the root and one file.
              CHILD_CHECK(mount_scratch_file_system("full", "size=64k,nr_inodes=2"));
              // Takes the last inode. There is still room for bytes, so what fails below is the
              // new entry and not the writing.
              write_host_file("full/ODD.TXT", "");
              const DosAnswer created = dos_.create(name, 0);
              CHILD_CHECK(created.error == dos_error::access_denied);
              // The plain error cannot tell a full directory from missing permission; only the
              // extended one can.
              CHILD_CHECK(dos_.extended_error() == extended_error::cannot_make_directory_entry);
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, AReadOnlyFileSystemIsWriteProtected) {
  if (!can_mount()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root in a mount namespace)";
  }
  const std::string page_file = canonical("LOCKED\\ODD.TXT");
  const std::string new_file = canonical("LOCKED\\EVEN.TXT");
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(mount_scratch_file_system("locked", "size=64k"));
              write_host_file("locked/ODD.TXT", "old");
              // The file has to be written while the file system can still be changed; only then
              // is it made read-only.
              CHILD_CHECK(mount("none", "locked", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
              RecordingHandler handler(true);
              dos_.take_over_vectors(handler);
              bool abandoned = false;
              // Opening for writing must fail at the open, through the critical error handler, and
              // not wait for the first write. The handler leaves by throwing, so reaching the
              // catch is the expected way.
              try {
                (void)dos_.open(page_file, AccessCode::write);
              } catch (const Abandoned&) {
                abandoned = true;
              }
              CHILD_CHECK(abandoned);
              // Reset, so that the second check cannot pass on the first exception.
              abandoned = false;
              try {
                (void)dos_.create(new_file, 0);
              } catch (const Abandoned&) {
                abandoned = true;
              }
              CHILD_CHECK(abandoned);
              CHILD_CHECK(handler.errors.size() == 2);
              for (const CriticalError& error : handler.errors) {
                // Code 0 on a disk, where the device without a driver had code 1 on a character
                // device; the drive is 2, or C, in both.
                CHILD_CHECK(error.drive == 2 && error.code == 0);
                CHILD_CHECK(error.device == FailedDevice::disk);
              }
              CHILD_CHECK(dos_.extended_error() == 0x13);
              // The protection concerns writing only: reading the same file goes on without the
              // handler.
              const DosAnswer read = dos_.open(page_file, AccessCode::read);
              CHILD_CHECK(read.ok());
              CHILD_CHECK(dos_.close(read.value).ok());
              return 0;
            }),
            0);
}

// One row: the host's error and what was being done when it came, then how DOS is to tell it.
// `kind` decides whether the call returns an error, answers short or goes to the critical error
// handler; `code` belongs to that kind.
struct FailureCase {
  int error_number;
  HostOperation operation;
  DosFailure::Kind kind;
  std::uint8_t code;
  std::uint16_t extended;
};

TEST(HostErrorTable, MapsEveryErrnoTheServicesTellApart) {
  using Kind = DosFailure::Kind;
  using Op = HostOperation;
  // The operation matters as much as the error. ENOSPC is error 5 with 0x52 at a create, a short
  // transfer at a write, error 5 with 0x27 at a close and critical code 12 at a read. For critical
  // rows `extended` is 0x13 plus `code`: 0x13 + 12 = 0x1F.
  const FailureCase cases[] = {
      {ENOENT, Op::open, Kind::error, 2, 2},
      {ENOTDIR, Op::open, Kind::error, 3, 3},
      {EMFILE, Op::open, Kind::error, 4, 4},
      {ENFILE, Op::create, Kind::error, 4, 4},
      {EACCES, Op::open, Kind::error, 5, 5},
      {EPERM, Op::create, Kind::error, 5, 5},
      {EISDIR, Op::open, Kind::error, 5, 5},
      {ENOSPC, Op::create, Kind::error, 5, 0x52},
      {EDQUOT, Op::create, Kind::error, 5, 0x52},
      {ENOSPC, Op::write, Kind::short_transfer, 0, 0},
      {EDQUOT, Op::write, Kind::short_transfer, 0, 0},
      {EFBIG, Op::write, Kind::short_transfer, 0, 0},
      {EPIPE, Op::write, Kind::short_transfer, 0, 0},
      {ENOSPC, Op::close, Kind::error, 5, 0x27},
      {EROFS, Op::create, Kind::critical, 0, 0x13},
      {ENXIO, Op::open, Kind::critical, 1, 0x14},
      {ENODEV, Op::read, Kind::critical, 1, 0x14},
      {ENOMEDIUM, Op::open, Kind::critical, 2, 0x15},
      {EMEDIUMTYPE, Op::read, Kind::critical, 7, 0x1A},
      {EIO, Op::read, Kind::critical, 12, 0x1F},
      {EIO, Op::write, Kind::critical, 12, 0x1F},
      {EAGAIN, Op::read, Kind::critical, 12, 0x1F}, // every other failure of a transfer
      {ENOSPC, Op::read, Kind::critical, 12, 0x1F},
  };
  for (const auto& c : cases) {
    const DosFailure failure = dos_failure_for(c.error_number, c.operation);
    EXPECT_EQ(failure.kind, c.kind) << std::strerror(c.error_number);
    EXPECT_EQ(failure.code, c.code) << std::strerror(c.error_number);
    EXPECT_EQ(failure.extended, c.extended) << std::strerror(c.error_number);
  }
}

// --- The same file under two names ---------------------------------------------------

TEST_F(HostDosTest, IsSameFileSeesThroughLinks) {
  write_host_file("doc.txt", "document");
  // The same contents as "doc.txt" but a file of its own, so comparing contents would give the
  // wrong answer.
  write_host_file("other.txt", "document");
  ASSERT_EQ(symlink("doc.txt", "soft.txt"), 0);
  ASSERT_EQ(link("doc.txt", "hard.txt"), 0);
  // The link exists but its target does not, so there is no file behind the name to compare with.
  ASSERT_EQ(symlink("missing.txt", "dangling.txt"), 0);
  const DosHandle handle = open_ok(canonical("DOC.TXT"), AccessCode::read);
  EXPECT_TRUE(dos_.is_same_file(canonical("DOC.TXT"), handle));
  EXPECT_TRUE(dos_.is_same_file(canonical("SOFT.TXT"), handle));
  EXPECT_TRUE(dos_.is_same_file(canonical("HARD.TXT"), handle));
  EXPECT_FALSE(dos_.is_same_file(canonical("OTHER.TXT"), handle));
  EXPECT_FALSE(dos_.is_same_file(canonical("MISSING.TXT"), handle));
  EXPECT_FALSE(dos_.is_same_file(canonical("DANGLING.TXT"), handle));
  // A handle that was not opened gives a plain "no" and no error.
  EXPECT_FALSE(dos_.is_same_file(canonical("DOC.TXT"), 200));
  EXPECT_TRUE(dos_.close(handle).ok());
}

// --- Standard handles, the console and the keyboard ----------------------------------

TEST_F(HostDosTest, StandardHandlesByWhatTheyAre) {
  write_host_file("in.txt", "typed");
  EXPECT_EQ(run_in_child([&] {
              const int file = open("in.txt", O_RDWR | O_CLOEXEC);
              CHILD_CHECK(file >= 0);
              // From here on descriptors 0 and 1 are no longer the test's own, which is why all of
              // this runs in a child.
              CHILD_CHECK(dup2(file, 0) == 0 && dup2(file, 1) == 1);
              {
                // A new screen and HostDos for each arrangement, in a block of their own, so that
                // they are gone before descriptors 0 and 1 are exchanged under them.
                TerminalScreen screen;
                HostDos dos({}, screen);
                CHILD_CHECK(dos.device_information(standard_input).value == 0x0002);
                CHILD_CHECK(dos.device_information(standard_output).value == 0x0002);
                CHILD_CHECK(dos.device_information(2).error == dos_error::invalid_handle);
              }
              int pipe_ends[2];
              CHILD_CHECK(pipe(pipe_ends) == 0);
              CHILD_CHECK(dup2(pipe_ends[0], 0) == 0 && dup2(pipe_ends[1], 1) == 1);
              {
                TerminalScreen screen;
                HostDos dos({}, screen);
                CHILD_CHECK(dos.device_information(standard_input).value == 0x0080);
                CHILD_CHECK(dos.device_information(standard_output).value == 0x0080);
              }
              const PseudoTerminal terminal;
              CHILD_CHECK(terminal.usable());
              const int slave = terminal.open_slave();
              // Replaces input alone; output is still the pipe, so the console answer below comes
              // from input itself being a terminal.
              CHILD_CHECK(dup2(slave, 0) == 0);
              {
                TerminalScreen screen;
                HostDos dos({}, screen);
                CHILD_CHECK(dos.device_information(standard_input).value == 0x80D3);
              }
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, RedirectedOutputGetsTheReportByteByByte) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(dup2(pipe_ends[1], 1) == 1);
              close(pipe_ends[0]);
              TerminalScreen screen;
              HostDos dos({}, screen);
              // Output is a pipe here, so the bytes must take the way to standard output and not
              // to a screen.
              CHILD_CHECK(!screen.is_console());
              for (const char c : std::string_view("Hi\r\n")) {
                dos.direct_console_output(static_cast<std::uint8_t>(c));
              }
              CHILD_CHECK(dos.write(standard_output, bytes_of("!")).value == 1);
              return 0;
            }),
            0);
  // The parent's own copy of the write end. Once it is closed too, the read below ends even when
  // the child wrote nothing.
  close(pipe_ends[1]);
  char received[16] = {};
  // Four bytes from the console calls and one from the write, in the order of the calls. They fit
  // into the pipe, so the child could finish before anybody read. The zeroed buffer ends the text
  // for the comparison.
  EXPECT_EQ(read(pipe_ends[0], received, sizeof received), 5);
  EXPECT_STREQ(received, "Hi\r\n!");
  close(pipe_ends[0]);
}

// A screen that is standard output, whatever standard output is here.
class RecordingConsole : public ConsoleScreen {
public:
  // This answer alone makes HostDos treat standard output as the console, so the test needs no
  // terminal.
  [[nodiscard]] bool is_console() const override { return true; }
  void teletype(std::uint8_t byte) override { bytes.push_back(static_cast<char>(byte)); }

  std::string bytes;
};

TEST_F(HostDosTest, AConsoleScreenTakesConsoleOutputAndIsTheConsoleDevice) {
  RecordingConsole console;
  HostDos dos({}, console);
  for (const char c : std::string_view("Hi\r\n\a")) {
    dos.direct_console_output(static_cast<std::uint8_t>(c));
  }
  // Control characters, the bell included, arrive as they were sent; turning them into effects is
  // left to the screen.
  EXPECT_EQ(console.bytes, "Hi\r\n\a");
  EXPECT_EQ(dos.device_information(standard_output).value, 0x80D3);
}

TEST_F(HostDosTest, TheKeyboardReadTakesOneKeyFromRedirectedInput) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "kx", 2), 2);
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(dup2(pipe_ends[0], 0) == 0);
              TerminalScreen screen;
              HostDos dos({}, screen);
              // Flushing discards keys typed at a terminal. Bytes in a pipe are the program's
              // input and must survive it, so the first one is the answer.
              CHILD_CHECK(dos.flush_keyboard_and_read() == 'k');
              return 0;
            }),
            0);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// Whether process `child` waits for its standard input (Linux's /proc/<pid>/syscall: on
// x86-64 read(2) is 0, its first argument the fd; ppoll(2), which waits before the read so
// that SIGTERM can end the wait, is 271).
std::optional<bool> waits_in_read_of_standard_input(pid_t child) {
  // Three answers: true when the process waits for input, false when it runs or is in another
  // call, and none when the kernel does not let this be read, as for a process that is gone.
  std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
  std::string number;
  if (!(syscall >> number)) {
    return std::nullopt;
  }
  std::string first_argument;
  syscall >> first_argument; // nothing after "running"
  // A running process has the word "running" in place of the number, which matches neither
  // comparison.
  return (number == "0" && first_argument == "0x0") || number == "271";
}

TEST_F(HostDosTest, TheKeyboardReadDiscardsKeysTypedBeforeIt) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the wait is recognised by x86-64's system call number";
#endif
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  const int slave = terminal.open_slave();
  ASSERT_GE(slave, 0);
  // The early keys are typed, and seen to have arrived, before the child starts.
  termios single_keys{};
  ASSERT_EQ(tcgetattr(slave, &single_keys), 0);
  // Without line input the keys count as readable at once; with it, poll would wait for an Enter
  // that does not come.
  single_keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &single_keys), 0);
  ASSERT_EQ(write(terminal.master(), "early", 5), 5);
  pollfd arrival{slave, POLLIN, 0};
  // Waits until the keys are really in the terminal's queue. Typed too late, they would come after
  // the flush and be read as the answer.
  ASSERT_EQ(poll(&arrival, 1, -1), 1);
  int result_pipe[2];
  ASSERT_EQ(pipe(result_pipe), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(slave, 0);
    // No screen: nothing but the keyboard read may wait on standard input.
    dup2(open("/dev/null", O_WRONLY | O_CLOEXEC), 1);
    TerminalScreen screen;
    HostDos dos({}, screen);
    dos.set_ctrl_c_checking(false);
    const std::uint8_t key = dos.flush_keyboard_and_read();
    dos.set_ctrl_c_checking(true);
    (void)!write(result_pipe[1], &key, 1);
    _exit(0);
  }
  // Leaves the child as the only writer, so the read of its result ends even if the child dies
  // without one.
  close(result_pipe[1]);
  close(slave);
  // Once the child waits in its read, its flush is behind it. A child that took an
  // early key does not wait at all.
  std::optional<bool> waiting;
  bool ended = false;
  // Goes on only while the answer is a definite "not yet"; both "waiting" and "cannot be known"
  // end the loop. The pause inside keeps it from taking a whole processor.
  while ((waiting = waits_in_read_of_standard_input(child)) == false) {
    // A child that has ended is reaped here, so it must not be waited for again below; `ended`
    // remembers that.
    if (waitpid(child, nullptr, WNOHANG) == child) {
      ended = true;
      break;
    }
    usleep(1000);
  }
  if (!ended && !waiting) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(result_pipe[0]);
    GTEST_SKIP() << "/proc/<pid>/syscall cannot be read here";
  }
  if (!ended) {
    ASSERT_EQ(write(terminal.master(), "k", 1), 1);
  }
  std::uint8_t key = 0;
  EXPECT_EQ(read(result_pipe[0], &key, 1), 1);
  // A child that had taken an early key would have sent 'e', so a missing flush shows here and not
  // as a test that hangs.
  EXPECT_EQ(key, 'k');
  close(result_pipe[0]);
  if (!ended) {
    waitpid(child, nullptr, 0);
  }
}

TEST_F(HostDosTest, ControlCCheckingOffSetsTheTerminalForTheRun) {
  EXPECT_EQ(run_in_child([] {
              const PseudoTerminal terminal;
              CHILD_CHECK(terminal.usable());
              CHILD_CHECK(dup2(terminal.open_slave(), 0) == 0);
              termios before{};
              CHILD_CHECK(tcgetattr(0, &before) == 0);
              // All the flags have to be on at the start, or finding them off later would prove
              // nothing.
              CHILD_CHECK((before.c_lflag & run_mode_flags) == run_mode_flags);
              TerminalScreen screen;
              {
                HostDos dos({}, screen);
                CHILD_CHECK(dos.ctrl_c_checking());
                dos.set_ctrl_c_checking(false);
                CHILD_CHECK(!dos.ctrl_c_checking());
                termios run{};
                CHILD_CHECK(tcgetattr(0, &run) == 0);
                CHILD_CHECK((run.c_lflag & run_mode_flags) == 0);
                // A read then returns with the first byte and without a time limit.
                CHILD_CHECK(run.c_cc[VMIN] == 1 && run.c_cc[VTIME] == 0);
                // Input translation stays as it was, unlike the raw mode of a handle, which turns
                // ICRNL off.
                CHILD_CHECK(run.c_iflag == before.c_iflag);
                dos.set_ctrl_c_checking(true);
                CHILD_CHECK(dos.ctrl_c_checking());
                termios after{};
                CHILD_CHECK(tcgetattr(0, &after) == 0);
                CHILD_CHECK(after.c_lflag == before.c_lflag);
                CHILD_CHECK(after.c_cc[VMIN] == before.c_cc[VMIN]);
                // Left off on purpose, so that the end of this block shows what the destructor
                // does.
                dos.set_ctrl_c_checking(false);
              }
              // The end of the HostDos put back what the run still held.
              termios after{};
              CHILD_CHECK(tcgetattr(0, &after) == 0);
              CHILD_CHECK(after.c_lflag == before.c_lflag);
              return 0;
            }),
            0);
}

TEST_F(HostDosTest, ControlCCheckingWithRedirectedInputTouchesNoTerminal) {
  write_host_file("in.txt", "");
  EXPECT_EQ(run_in_child([] {
              const int file = open("in.txt", O_RDONLY | O_CLOEXEC);
              CHILD_CHECK(dup2(file, 0) == 0);
              TerminalScreen screen;
              HostDos dos({}, screen);
              // Standard input is a file without terminal modes; the setting itself must still be
              // kept and answered.
              dos.set_ctrl_c_checking(false);
              CHILD_CHECK(!dos.ctrl_c_checking());
              dos.set_ctrl_c_checking(true);
              CHILD_CHECK(dos.ctrl_c_checking());
              return 0;
            }),
            0);
}

// Does nothing; only its address matters, as a disposition that can be told from the default and
// from "ignore".
void remembering_handler(int) {}

bool disposition_is(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  // A null new action only asks for the present one and changes nothing.
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler == handler;
}

TEST_F(HostDosTest, SignalsAreTakenOverAndPutBack) {
  EXPECT_EQ(run_in_child([this] {
              // Different starting states, so that putting back has to restore each one as it was
              // and not simply set the default.
              signal(SIGINT, remembering_handler);
              signal(SIGHUP, SIG_IGN); // as nohup starts a program
              signal(SIGTERM, SIG_DFL);
              signal(SIGPIPE, SIG_DFL);
              RecordingHandler handler(true);
              dos_.take_over_vectors(handler);
              for (const int ignored : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGHUP}) {
                // SIGHUP is in the list because it was ignored before. A signal the program was
                // started to ignore stays ignored instead of getting the handler that SIGTERM
                // gets.
                CHILD_CHECK(disposition_is(ignored, SIG_IGN));
              }
              CHILD_CHECK(!disposition_is(SIGTERM, SIG_DFL) && !disposition_is(SIGTERM, SIG_IGN));
              // If one of these were not really ignored, its default action would end the child
              // and the result would be -1.
              CHILD_CHECK(raise(SIGINT) == 0 && raise(SIGQUIT) == 0 && raise(SIGPIPE) == 0);
              dos_.put_back_vectors();
              CHILD_CHECK(disposition_is(SIGINT, remembering_handler));
              CHILD_CHECK(disposition_is(SIGHUP, SIG_IGN));
              CHILD_CHECK(disposition_is(SIGTERM, SIG_DFL));
              CHILD_CHECK(disposition_is(SIGPIPE, SIG_DFL));

              {
                TerminalScreen screen;
                HostDos dos({}, screen);
                dos.take_over_vectors(handler);
                CHILD_CHECK(disposition_is(SIGINT, SIG_IGN));
              }
              // This HostDos ended without putting the vectors back itself; its destructor did it.
              CHILD_CHECK(disposition_is(SIGINT, remembering_handler));
              return 0;
            }),
            0);
}

// The fixture with the signal as its parameter, so that one test body covers both of them.
class EndingSignal : public HostDosTest, public testing::WithParamInterface<int> {};

// The first SIGTERM or SIGHUP is kept for the run, and wakes a read that waits for a pipe:
// the run is told once, inside that read, which has taken nothing. A second one ends the
// program at once, the terminal put back.
TEST_P(EndingSignal, WakesAWaitingReadThenASecondOneEndsTheProgram) {
  const int ending_signal = GetParam();
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  const termios before = terminal.slave_modes();
  int input[2];
  int output[2];
  int told[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t child = fork();
  if (child == 0) {
    // A terminal apart from standard input, which is a pipe here. It is there only to have modes
    // that must be put back when the program ends.
    const int keyboard = terminal.open_slave();
    dup2(input[0], 0);
    dup2(output[1], 1);
    TerminalScreen screen;
    HostDos dos({}, screen);
    RecordingHandler handler(true);
    dos.take_over_vectors(handler);
    // Changes the terminal and leaves a record of its former modes; the second signal has to
    // restore from that record.
    set_raw_modes(keyboard);
    set_screen_reset_sequence("reset");
    std::uint8_t byte = 0;
    try {
      (void)dos.read(standard_input, std::span(&byte, 1));
    } catch (const Abandoned&) {
    }
    // Told once: a later read waits again, and is no more told.
    const char report[] = {static_cast<char>('0' + handler.ends_from_outside)};
    (void)!write(told[1], report, 1);
    (void)dos.read(standard_input, std::span(&byte, 1));
    _exit(0);
  }
  // The parent keeps input[1] open until the end. Without it the child's read could meet the end
  // of the pipe instead of waiting for the signal.
  close(input[0]);
  close(output[1]);
  close(told[1]);
  // The child waits in its read until the signal comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(kill(child, ending_signal), 0);
  char count = 0;
  // Waiting for the report makes sure that the first signal has been dealt with before the second
  // is sent; two at once could merge into one.
  ASSERT_EQ(read(told[0], &count, 1), 1);
  EXPECT_EQ(count, '1') << "the run is told once, inside the read";
  ASSERT_EQ(kill(child, ending_signal), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must die of the signal itself and not by an ordinary exit, so that whoever started
  // the program can see why it ended.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), ending_signal);
  char received[16] = {};
  // The reset sequence reaches standard output although the program ends by a signal and runs no
  // destructors.
  EXPECT_EQ(read(output[0], received, sizeof received), 5);
  EXPECT_STREQ(received, "reset");
  EXPECT_EQ(terminal.slave_modes().c_lflag, before.c_lflag) << "the terminal's modes are back";
  close(output[0]);
  close(told[0]);
  close(input[1]);
}

INSTANTIATE_TEST_SUITE_P(TermAndHangUp, EndingSignal, testing::Values(SIGTERM, SIGHUP));

// The order can be followed in the flags: `first` remembers the original modes, `second` the ones
// without echo that were set in between. Putting them back newest first ends at the original;
// oldest first would end without echo.
TEST(TerminalRestore, PutsModesBackNewestFirstAndWritesTheLatestResetSequence) {
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.usable());
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  EXPECT_EQ(run_in_child([&] {
              CHILD_CHECK(dup2(output[1], 1) == 1);
              const int first = terminal.open_slave();
              // A second descriptor of the same terminal, so there are two records although there
              // is one set of modes.
              const int second = terminal.open_slave();
              termios original{};
              CHILD_CHECK(tcgetattr(first, &original) == 0);
              remember_terminal_modes(first, original);
              termios quiet = original;
              quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
              CHILD_CHECK(tcsetattr(first, TCSANOW, &quiet) == 0);
              // The second record holds the state the first one made.
              remember_terminal_modes(second, quiet);
              termios raw = quiet;
              raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
              CHILD_CHECK(tcsetattr(second, TCSANOW, &raw) == 0);
              // A later record for the same descriptor keeps the first state.
              remember_terminal_modes(first, raw);

              set_screen_reset_sequence("old");
              // Replaces the first sequence and is not added to it, as the three bytes received at
              // the end show.
              set_screen_reset_sequence("new");
              restore_terminal_now();
              termios now{};
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              // Echo is back, so the original state was the last one to be applied.
              CHILD_CHECK(now.c_lflag == original.c_lflag);

              CHILD_CHECK(tcsetattr(first, TCSANOW, &raw) == 0);
              // The record outlived the restoring of everything above. It also still holds the
              // original modes, although `raw` was offered for the same descriptor later.
              restore_terminal_modes(first);
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              CHILD_CHECK(now.c_lflag == original.c_lflag);
              // Forgotten once put back.
              CHILD_CHECK(tcsetattr(first, TCSANOW, &raw) == 0);
              restore_terminal_modes(first);
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              // With the record gone the second call changes nothing, and the modes stay as they
              // were just set.
              CHILD_CHECK(now.c_lflag == raw.c_lflag);
              restore_terminal_modes(second);
              CHILD_CHECK(tcgetattr(first, &now) == 0);
              // Records are kept per descriptor: forgetting the one of `first` left the one of
              // `second`, which brings back the modes without echo.
              CHILD_CHECK(now.c_lflag == quiet.c_lflag);
              return 0;
            }),
            0);
  close(output[1]);
  char received[16] = {};
  EXPECT_EQ(read(output[0], received, sizeof received), 3);
  EXPECT_STREQ(received, "new");
  close(output[0]);
}

} // namespace
} // namespace varlosk::posix
