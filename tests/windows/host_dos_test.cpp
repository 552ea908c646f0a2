// The Windows host DOS on real files, directories and devices, under wine or Windows.
// Each test works in a scratch directory that it makes the current directory, and asks
// Windows itself what a short name is.

#include "platform/dos_names.h"
#include "platform/windows/console_window.h"
#include "platform/windows/host_dos.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_names.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace varlosk::windows {
namespace {

using varlosk::testing::ScratchDirectory;

// Folds case through dos_upper, one character at a time, so the length stays the same. Names are
// compared in upper case because that is how the tests expect HostDos to give them.
std::string upper(std::string text) {
  for (char& c : text) {
    c = dos_upper(c);
  }
  return text;
}

// What Windows calls the file's short path, in upper case.
std::string short_path(const std::string& path) {
  char result[MAX_PATH + 1] = {};
  // The file must exist, because Windows looks the short name up on disk and returns 0 for a
  // missing path. On success the length leaves out the closing NUL.
  const DWORD length = GetShortPathNameA(path.c_str(), result, sizeof result);
  EXPECT_GT(length, 0U) << path;
  return upper(std::string(result, length));
}

// GetFullPathNameA works on the text and the current directory alone, so the name need not exist.
// "." gives the current directory itself.
std::string full_path(const std::string& name) {
  char result[MAX_PATH + 1] = {};
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof result, result, nullptr);
  return std::string(result, length);
}

// Member order matters. scratch_ exists before the constructor's body enters it, and the
// destructor's body leaves the directory before scratch_ is destroyed, since Windows does not
// delete a process's current directory. dos_ is also built before the body runs, while the old
// directory is still current, so the tests need a HostDos that looks the directory up when it is
// asked.
class HostDosTest : public ::testing::Test {
protected:
  HostDosTest() : old_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(scratch_.path());
  }
  ~HostDosTest() override { std::filesystem::current_path(old_directory_); }

  // The canonical name of `name` in the scratch directory, as the run-time makes it.
  std::string canonical(const std::string& name) const {
    // The scratch directory alone goes through short_path. `name` is merely put in upper case, so
    // it may be missing or lie below a missing directory, as "NODIR\\FILE.TXT" does, but it must
    // already be in short form.
    return short_path(scratch_.path().string()) + "\\" + upper(name);
  }

  // Reads blocks of 512 bytes until an answer of 0, which is how DOS tells the end of a file. A
  // short block does not end the loop. A failed read marks the test as failed and returns what
  // came before it.
  std::vector<std::uint8_t> read_all(DosHandle handle) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[512];
    for (;;) {
      const DosAnswer answer = dos_.read(handle, buffer);
      EXPECT_TRUE(answer.ok());
      if (!answer.ok() || answer.value == 0) {
        return bytes;
      }
      // Appends just the bytes this read delivered; the rest of the buffer may still hold the
      // block before.
      bytes.insert(bytes.end(), buffer, buffer + answer.value);
    }
  }

  ScratchDirectory scratch_;
  std::filesystem::path old_directory_;
  ConsoleWindow screen_;
  // Built without command arguments and after screen_, which it is given. Tests that need a
  // command tail or a replaced standard handle make a HostDos of their own.
  HostDos dos_{{}, screen_};
};

// Compares the drive and directory that HostDos reports with those Windows gives, then asks about
// a drive that does not exist.
TEST_F(HostDosTest, TheCurrentDriveAndDirectoryAreWindowsOwnInShortForm) {
  const std::string here = full_path(".");
  // Stops the test here if the path is too short, as the lines below take its first character and
  // cut off its first three, "C:\\".
  ASSERT_GE(here.size(), 3U);
  // Drives count from 0 here, so C is 2.
  EXPECT_EQ(dos_.current_drive(), dos_upper(here[0]) - 'A');
  const std::string expected = short_path(here).substr(3);
  // This service counts drives from 1, hence the added one: C is 3. The answer has neither the
  // drive letter nor a leading backslash.
  EXPECT_EQ(dos_.current_directory(static_cast<std::uint8_t>(dos_.current_drive() + 1)), expected);
  EXPECT_NE(expected.find('~'), std::string::npos)
      << "the scratch directory's long name is given by its short name";
  // A drive letter Windows does not have.
  for (char letter = 'Y'; letter > 'C'; --letter) {
    // Tries letters from Y down to D and tests the first one without a volume. If all of them are
    // taken, this part checks nothing.
    const std::string root = {letter, ':', '\\'};
    if (GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) {
      // The number counts from 1 again: Y gives 25. A missing drive has no directory at all, which
      // differs from the empty text of a root directory.
      EXPECT_EQ(dos_.current_directory(static_cast<std::uint8_t>(letter - 'A' + 1)), std::nullopt);
      EXPECT_EQ(dos_.open(std::string{letter} + ":\\DOC.TXT", AccessCode::read).error,
                dos_error::path_not_found);
      EXPECT_EQ(dos_.create(std::string{letter} + ":\\ODD.TXT", 0).error,
                dos_error::path_not_found);
      break;
    }
  }
}

// The arguments joined with single blanks are tried as one file name. If such a file exists the
// tail is its short path, otherwise the tail is the joined text as typed.
TEST_F(HostDosTest, TheCommandTailGivesAnExistingFileByItsShortPath) {
  scratch_.write("a long document name.text", "x");
  scratch_.write("sub directory/report 2024.text", "y");
  const std::string narrow_drive = full_path(".").substr(0, 2);
  // Widening one character at a time is enough, since the text is a letter and a colon.
  const std::wstring drive(narrow_drive.begin(), narrow_drive.end());
  // Some rows differ by a detail. A slash typed between directory and file stays a slash in the
  // tail. An empty last argument adds a blank at the end, so the joined text no longer names the
  // file and stays long.
  const struct {
    std::vector<std::wstring> arguments;
    std::string tail;
  } cases[] = {
      {{L"a", L"long", L"document", L"name.text"}, short_path("a long document name.text")},
      {{L"sub directory\\report 2024.text"}, short_path("sub directory\\report 2024.text")},
      {{L"sub", L"directory/report", L"2024.text"},
       short_path("sub directory") + "/" +
           upper(std::filesystem::path(short_path("sub directory\\report 2024.text"))
                     .filename()
                     .string())},
      {{L"missing", L"file.txt"}, "missing file.txt"},
      {{L"doc.txt"}, "doc.txt"},
      {{L"a", L"long", L"document", L"name.text", L""}, "a long document name.text "},
      {{}, ""},
      // A drive letter before a relative name: that drive's current directory.
      {{drive + L"a long document name.text"},
       upper(narrow_drive) + short_path("a long document name.text")},
      {{drive + L"sub directory\\report 2024.text"},
       upper(narrow_drive) + short_path("sub directory\\report 2024.text")},
      // The run-time's devices, whatever follows their colon, and Windows' own go as typed.
      {{L"COM1:"}, "COM1:"},
      {{L" lpt1:"}, " lpt1:"},
      {{L"kybd:x"}, "kybd:x"},
      {{L"com3"}, "com3"},
      {{L"sub directory\\nul"}, "sub directory\\nul"},
  };
  // The arguments are given to the constructor, so each row needs a HostDos of its own.
  for (const auto& c : cases) {
    ConsoleWindow screen;
    HostDos dos(c.arguments, screen);
    // A DOS command tail ends with a carriage return, even when it is empty.
    EXPECT_EQ(dos.command_tail(), c.tail + "\r") << c.tail;
  }
  // Makes sure that the volume gives short names. Without them the rows above would not show a
  // long name being replaced.
  EXPECT_NE(short_path("a long document name.text").find('~'), std::string::npos);
}

TEST_F(HostDosTest, AShortNameOpensItsLongFile) {
  scratch_.write("a long document name.text", "long one");
  // The file is written first because short_path needs it on disk.
  const std::string name = short_path(scratch_.file("a long document name.text"));
  const DosAnswer opened = dos_.open(name, AccessCode::read);
  ASSERT_TRUE(opened.ok()) << name;
  // For an open, the answer's value is the handle; for a read, it is the count of bytes.
  const std::vector<std::uint8_t> bytes = read_all(opened.value);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "long one");
  EXPECT_TRUE(dos_.close(opened.value).ok());
}

// Covers a missing file, a missing directory, a file used as a directory and a directory opened as
// a file. In these cases the extended error is the same as the plain one.
TEST_F(HostDosTest, RealFailuresGiveDosErrors) {
  scratch_.write("dir/file.txt", "x");
  const struct {
    std::string name;
    std::uint16_t error;
    std::uint16_t extended;
  } cases[] = {
      {canonical("MISSING.TXT"), dos_error::file_not_found, dos_error::file_not_found},
      {canonical("NODIR\\FILE.TXT"), dos_error::path_not_found, dos_error::path_not_found},
      {canonical("DIR\\FILE.TXT\\X"), dos_error::path_not_found, dos_error::path_not_found},
      {canonical("DIR"), dos_error::access_denied, dos_error::access_denied},
  };
  for (const auto& c : cases) {
    const DosAnswer answer = dos_.open(c.name, AccessCode::read);
    EXPECT_EQ(answer.error, c.error) << c.name;
    // Asked straight after the open it belongs to, before another service call can replace it.
    EXPECT_EQ(dos_.extended_error(), c.extended) << c.name;
  }
  const DosAnswer created = dos_.create(canonical("NODIR\\ODD.TXT"), 0);
  EXPECT_EQ(created.error, dos_error::path_not_found);
  // "DIR" exists as a directory, so a create must refuse it and not replace it.
  EXPECT_EQ(dos_.create(canonical("DIR"), 0).error, dos_error::access_denied);
}

TEST_F(HostDosTest, AFileAnotherProgramHoldsIsASharingViolation) {
  const std::string path = scratch_.write("held.txt", "x");
  // Share mode 0 refuses every later open of the file while this handle lives, whatever access is
  // asked for.
  const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The plain error is just "access denied"; the extended error is what tells a file in use from a
  // protected one.
  EXPECT_EQ(dos_.open(canonical("HELD.TXT"), AccessCode::read).error, dos_error::access_denied);
  EXPECT_EQ(dos_.extended_error(), extended_error::sharing_violation);
  EXPECT_EQ(dos_.create(canonical("HELD.TXT"), 0).error, dos_error::access_denied);
  EXPECT_EQ(dos_.extended_error(), extended_error::sharing_violation);
  CloseHandle(held);
  // The same open now succeeds, so the refusals above came from the held handle and not from the
  // name or the file's attributes.
  EXPECT_TRUE(dos_.open(canonical("HELD.TXT"), AccessCode::read).ok());
}

// Another run holds the page file (its lock): the open for output is refused as DOS file
// sharing refuses it, and a create changes nothing of the file; once the lock is gone the
// create empties it.
TEST_F(HostDosTest, APageFileAnotherRunHoldsIsRefusedAndNotEmptied) {
  const std::string path = scratch_.write("EVEN.TXT", "the other run's pages");
  // Sharing is allowed for both reading and writing, so other opens get past Windows' share check
  // and the lock below is the one sign that the file is in use.
  const HANDLE held =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The zeroed structure starts the lock at offset 0, and the two MAXDWORD halves of the length
  // stretch it over the whole file. LOCKFILE_FAIL_IMMEDIATELY makes a lock that cannot be had fail
  // at once instead of hanging the test.
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                         MAXDWORD, &whole));
  EXPECT_EQ(dos_.open(canonical("EVEN.TXT"), AccessCode::write).error, dos_error::access_denied);
  EXPECT_EQ(dos_.extended_error(), extended_error::sharing_violation);
  // Unlike the open for output, the create succeeds and gives a handle that can be closed. What it
  // must not do is empty the file, which is checked once the holder has gone.
  const DosAnswer created = dos_.create(canonical("EVEN.TXT"), 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_.close(created.value).ok());
  // Closing the handle also gives up its lock, so the create below meets a free file.
  CloseHandle(held);
  EXPECT_EQ(scratch_.read("EVEN.TXT"), "the other run's pages");
  const DosAnswer again = dos_.create(canonical("EVEN.TXT"), 0);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(dos_.close(again.value).ok());
  EXPECT_EQ(scratch_.read("EVEN.TXT"), "");
}

TEST_F(HostDosTest, CreateReplacesAFileNamedAlikeUpToCaseAndKeepsItsName) {
  scratch_.write("odd.txt", "an earlier run's pages");
  const DosAnswer created = dos_.create(canonical("ODD.TXT"), 0);
  ASSERT_TRUE(created.ok());
  const std::uint8_t line[] = {'p', '\r', '\n'};
  // The value of a successful write is the number of bytes taken.
  EXPECT_EQ(dos_.write(created.value, line).value, 3);
  EXPECT_TRUE(dos_.close(created.value).ok());
  // Reading under the lower-case name shows that the existing file was reused, and that nothing of
  // its longer old text is left after the new line.
  EXPECT_EQ(scratch_.read("odd.txt"), "p\r\n");
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "ODD.TXT") &&
               std::filesystem::directory_iterator(scratch_.path())->path().filename() !=
                   "odd.txt");
}

// Writes 300 blocks of 512 bytes and then 7 more, 153607 in all, so the file does not end on a
// block boundary. It is compared once on disk and once as read through HostDos.
TEST_F(HostDosTest, PageFilesAreWrittenInBlocksAndReadBackTheSame) {
  std::string expected;
  const DosAnswer created = dos_.create(canonical("EVEN.TXT"), 0);
  ASSERT_TRUE(created.ok());
  std::uint8_t block[512];
  for (int n = 0; n < 300; ++n) {
    for (std::size_t i = 0; i < sizeof block; ++i) {
      // The pattern moves on by one letter with each block: block 0 begins with 'a', block 1 with
      // 'b'. A neighbouring block lost, doubled or swapped therefore shows in the comparison.
      block[i] = static_cast<std::uint8_t>('a' + (n + i) % 26);
    }
    // An assertion, since after one short write `expected` would no longer match and the remaining
    // blocks would tell nothing.
    ASSERT_EQ(dos_.write(created.value, block).value, sizeof block);
    expected.append(block, block + sizeof block);
  }
  EXPECT_EQ(dos_.write(created.value, std::span<const std::uint8_t>(block, 7)).value, 7);
  expected.append(block, block + 7);
  EXPECT_TRUE(dos_.close(created.value).ok());
  // Compared after the close, because written bytes may be held back until then.
  EXPECT_EQ(scratch_.read("EVEN.TXT"), expected);

  const DosAnswer opened = dos_.open(canonical("EVEN.TXT"), AccessCode::read);
  ASSERT_TRUE(opened.ok());
  const std::vector<std::uint8_t> bytes = read_all(opened.value);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  EXPECT_TRUE(dos_.close(opened.value).ok());
}

TEST_F(HostDosTest, WritingZeroBytesCutsTheFileAtItsPosition) {
  scratch_.write("cut.txt", "0123456789");
  // Opening for writing keeps the old ten bytes and starts at position 0, where a create would
  // have emptied the file.
  const DosAnswer opened = dos_.open(canonical("CUT.TXT"), AccessCode::write);
  ASSERT_TRUE(opened.ok());
  const std::uint8_t head[] = {'a', 'b', 'c'};
  EXPECT_EQ(dos_.write(opened.value, head).value, 3);
  // Three bytes written over the first three do not change the size: it is 10 before the cut and 3
  // after it.
  EXPECT_EQ(scratch_.read("cut.txt").value().size(), 10U) << "held until the cut";
  // An empty write is the DOS way to set a file's end. The position is 3 after "abc", so "3456789"
  // goes.
  EXPECT_TRUE(dos_.write(opened.value, {}).ok());
  EXPECT_EQ(scratch_.read("cut.txt"), "abc");
  EXPECT_TRUE(dos_.close(opened.value).ok());
}

TEST_F(HostDosTest, WindowsSerialPortsAndPrintersAreNoFiles) {
  // The names vary in case and extension, as Windows takes "com2.txt" for the port as well. Each
  // is refused even behind a full directory path, and as a missing file, not as a denied one.
  for (const std::string name : {"COM1", "com2.txt", "LPT1", "LPT3.DOC", "PRN", "AUX"}) {
    EXPECT_EQ(dos_.open(canonical(name), AccessCode::read).error, dos_error::file_not_found)
        << name;
    EXPECT_EQ(dos_.extended_error(), dos_error::file_not_found) << name;
  }
  // A name that only begins like one is a file.
  scratch_.write("COM1X.TXT", "x");
  const DosAnswer opened = dos_.open(canonical("COM1X.TXT"), AccessCode::read);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(dos_.close(opened.value).ok());
}

TEST_F(HostDosTest, NulIsACharacterDevice) {
  const DosAnswer opened = dos_.open("NUL", AccessCode::read);
  ASSERT_TRUE(opened.ok());
  EXPECT_NE(dos_.device_information(opened.value).value & device_info::char_device, 0);
  std::uint8_t byte = 0;
  // NUL is at its end from the start: the read succeeds with 0 bytes.
  EXPECT_EQ(dos_.read(opened.value, std::span<std::uint8_t>(&byte, 1)).value, 0);
  EXPECT_TRUE(dos_.close(opened.value).ok());
  const DosAnswer in_directory = dos_.open(canonical("NUL"), AccessCode::write);
  ASSERT_TRUE(in_directory.ok()) << "NUL is the device in every directory";
  EXPECT_NE(dos_.device_information(in_directory.value).value & device_info::char_device, 0);
  EXPECT_TRUE(dos_.close(in_directory.value).ok());
  const DosAnswer disk = dos_.create(canonical("DISK.TXT"), 0);
  ASSERT_TRUE(disk.ok());
  EXPECT_EQ(dos_.device_information(disk.value).value & device_info::char_device, 0);
  // For a disk file the whole information word is the drive's number, counted from 0, with no
  // other bit set.
  EXPECT_EQ(dos_.device_information(disk.value).value, dos_.current_drive());
}

// Standard input replaced for the test's own HostDos, and put back.
class StandardInput {
public:
  // The standard handle belongs to the whole process, so the object must be made before the
  // ConsoleWindow and HostDos that are to use it. Declared first in its block, it is also
  // destroyed last.
  explicit StandardInput(HANDLE handle) : old_(GetStdHandle(STD_INPUT_HANDLE)) {
    SetStdHandle(STD_INPUT_HANDLE, handle);
  }
  ~StandardInput() { SetStdHandle(STD_INPUT_HANDLE, old_); }
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

private:
  // Kept just to be put back. This class closes neither handle; the new one stays the caller's to
  // close.
  HANDLE old_;
};

// A pipe counts as a character device but not as the console, and a read from it gives what is
// there, even if that is less than was asked for.
TEST_F(HostDosTest, APipeIsACharacterDeviceReadWithoutWaitingForMore) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_NE(CreatePipe(&reading, &writing, nullptr, 0), 0);
  DWORD written = 0;
  WriteFile(writing, "ab", 2, &written, nullptr);
  {
    const StandardInput input(reading);
    ConsoleWindow screen;
    HostDos dos({}, screen);
    const DosAnswer information = dos.device_information(standard_input);
    EXPECT_NE(information.value & device_info::char_device, 0);
    EXPECT_EQ(information.value & (device_info::console_input | device_info::console_output), 0);
    std::uint8_t buffer[16] = {};
    // Two bytes are there: a read of 16 takes them and does not wait for more.
    EXPECT_EQ(dos.read(standard_input, buffer).value, 2);
    EXPECT_EQ(buffer[0], 'a');
    // Closed inside the block so that the next read finds the pipe empty and without a writer.
    // With the writer still open, that read would wait.
    CloseHandle(writing);
    EXPECT_EQ(dos.read(standard_input, buffer).value, 0) << "the writer has gone: the end";
  }
  // Closed after the block, when the HostDos that read from it is gone and the old standard input
  // is back.
  CloseHandle(reading);
}

// What the run-time's handler does with an end from outside: abandon the call.
struct EndedFromOutside {};

class EndRecorder : public CriticalErrorHandler {
public:
  // These tests expect no critical error; should one come, the call fails instead of being tried
  // again.
  CriticalResponse on_critical_error(const CriticalError& /*error*/) override {
    return CriticalResponse::fail;
  }
  // The exception leaves through the service call that was waiting, which is where the tests look
  // for it.
  void on_end_from_outside() override { throw EndedFromOutside{}; }
};

// The console's control event as Windows delivers it: a thread at the console's control
// routine.
HANDLE console_event(DWORD event) {
  const FARPROC found = GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine");
  // The step through void* keeps the compiler from warning about a cast between unlike function
  // types.
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(found));
  // The event's number travels in the thread's pointer argument. The thread ends when the handlers
  // have returned, so waiting on its handle tells whether the event is dealt with. The caller
  // closes the handle.
  return CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)),
                      0, nullptr);
}

// Stands last in the line of handlers, so that Windows does not end the test's process.
BOOL WINAPI keep_the_test_running(DWORD /*event*/) {
  // TRUE says that the event is handled, so Windows does not go on to its default handler, which
  // ends the process.
  return TRUE;
}

TEST_F(HostDosTest, ClosingTheConsoleWakesAWaitingReadAndEndsTheRunFromOutside) {
  // Windows calls the handler registered last first. Registering this one before the HostDos
  // exists leaves it behind any handler added later.
  ASSERT_NE(SetConsoleCtrlHandler(keep_the_test_running, TRUE), 0);
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_NE(CreatePipe(&reading, &writing, nullptr, 0), 0);
  {
    const StandardInput input(reading);
    ConsoleWindow screen;
    HostDos dos({}, screen);
    EndRecorder recorder;
    // From here on an end from outside reaches the recorder, until put_back_vectors is called.
    dos.take_over_vectors(recorder);
    // Ctrl-C and Ctrl-Break are ignored.
    for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
      const HANDLE thread = console_event(event);
      ASSERT_NE(thread, nullptr);
      // The thread ending in time means that the event was handled without holding anything up;
      // the read below shows that the run goes on.
      EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
      CloseHandle(thread);
    }
    DWORD written = 0;
    WriteFile(writing, "a", 1, &written, nullptr);
    std::uint8_t byte = 0;
    EXPECT_EQ(dos.read(standard_input, std::span<std::uint8_t>(&byte, 1)).value, 1);
    // The close comes while the read waits for a writer that writes nothing more.
    HANDLE close = nullptr;
    std::thread closer([&close] {
      // Gives the main thread time to be waiting inside the read before the close arrives.
      Sleep(200);
      close = console_event(CTRL_CLOSE_EVENT);
    });
    EXPECT_THROW((void)dos.read(standard_input, std::span<std::uint8_t>(&byte, 1)),
                 EndedFromOutside);
    // Joined before `close` is looked at, since the other thread sets it.
    closer.join();
    ASSERT_NE(close, nullptr);
    // A wait of 0 just looks: the control thread must still be running, held back while the run
    // puts its things in order.
    EXPECT_EQ(WaitForSingleObject(close, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the event waits for the run to finish";
    // The end is reported a single time. Were it thrown again, the run could not use services
    // while it cleans up.
    EXPECT_NO_THROW((void)dos.open(canonical("MISSING.TXT"), AccessCode::read)) << "told once";
    // Putting the vectors back marks the run as finished and lets the held control thread go,
    // which the next line gives two seconds.
    dos.put_back_vectors();
    EXPECT_EQ(WaitForSingleObject(close, 2000), WAIT_OBJECT_0) << "the run has finished";
    CloseHandle(close);
  }
  CloseHandle(writing);
  CloseHandle(reading);
  // Taken out again, so that later tests in this process have Windows' usual handling of these
  // events.
  SetConsoleCtrlHandler(keep_the_test_running, FALSE);
}

// A key typed on the console, as WriteConsoleInput puts it in the input buffer.
void type_key(HANDLE console_input, char character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  // For letters the virtual key code is the upper-case ASCII code: 'k' gives 0x4B, the code of
  // 'K'.
  record.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(dos_upper(character));
  record.Event.KeyEvent.uChar.AsciiChar = character;
  DWORD written = 0;
  // One record for the key going down is enough for the reads here; no release follows it.
  WriteConsoleInputA(console_input, &record, 1, &written);
}

// Wine gives a program a console that it can read only when the program starts on a
// terminal: the tests of this suite run apart, on one.
TEST(HostDosOnAConsole, ClosingTheConsoleWakesTheWaitsForAKeyAndEndsTheRunFromOutside) {
  ASSERT_NE(SetConsoleCtrlHandler(keep_the_test_running, TRUE), 0);
  // CONIN$ names the console's input buffer even when standard input is redirected. Write access
  // is needed to put keys into it.
  const HANDLE console_input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console_input, INVALID_HANDLE_VALUE) << "the tests run with a console";
  // A name for the failure messages and a plain function pointer; the lambdas below capture
  // nothing, so they convert to it.
  struct Wait {
    const char* name;
    void (*wait)(ConsoleWindow& screen, HostDos& dos);
  };
  const Wait waits[] = {
      {"a KYBD: read", [](ConsoleWindow& screen, HostDos&) { (void)screen.read_key(); }},
      {"the key prompt's key",
       [](ConsoleWindow&, HostDos& dos) { (void)dos.flush_keyboard_and_read(); }},
      {"the key prompt's pause", [](ConsoleWindow&, HostDos& dos) { dos.pause(); }},
  };
  for (const Wait& wait : waits) {
    SCOPED_TRACE(wait.name);
    // Drops input left from the round before, such as the 'x' of a wait that slept through. A
    // leftover key would end the next wait without any close.
    FlushConsoleInputBuffer(console_input);
    const StandardInput input(console_input);
    ConsoleWindow screen;
    HostDos dos({}, screen);
    // A key read goes to the screen directly and not through the HostDos, so the screen has to
    // pass the end on for the recorder to be told.
    screen.when_ended_from_outside([&dos] { dos.tell_end_from_outside(); });
    EndRecorder recorder;
    dos.take_over_vectors(recorder);
    type_key(console_input, 'k');
    // Shows that keys do arrive, so a later wait without one is a real wait. It also empties the
    // buffer again.
    EXPECT_EQ(screen.read_key(), 'k') << "a key typed is read";
    // The close comes while the run waits; should the wait sleep through it, a key ends
    // the wait instead of leaving the test hanging.
    const HANDLE woken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE close = nullptr;
    bool slept_through = false;
    std::thread closer([&] {
      Sleep(50);
      close = console_event(CTRL_CLOSE_EVENT);
      // True when the main thread has not come out of its wait within three seconds of the close;
      // only then is the rescuing key typed.
      slept_through = WaitForSingleObject(woken, 3000) == WAIT_TIMEOUT;
      if (slept_through) {
        type_key(console_input, 'x');
      }
    });
    EXPECT_THROW(wait.wait(screen, dos), EndedFromOutside);
    // Set before the join, as otherwise the closer would wait out its three seconds and report a
    // wait that slept through.
    SetEvent(woken);
    closer.join();
    CloseHandle(woken);
    EXPECT_FALSE(slept_through) << "the close wakes the wait";
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(WaitForSingleObject(close, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the event waits for the run to finish";
    dos.put_back_vectors();
    EXPECT_EQ(WaitForSingleObject(close, 2000), WAIT_OBJECT_0) << "the run has finished";
    CloseHandle(close);
  }
  CloseHandle(console_input);
  SetConsoleCtrlHandler(keep_the_test_running, FALSE);
}

TEST_F(HostDosTest, TheSameFileUnderTwoNames) {
  const std::string path = scratch_.write("doc.txt", "x");
  // A hard link gives one file two directory entries, so comparing names would call them
  // different; the files themselves must be compared.
  ASSERT_NE(CreateHardLinkA(scratch_.file("odd.txt").c_str(), path.c_str(), nullptr), 0);
  scratch_.write("even.txt", "x");
  const DosAnswer document = dos_.open(canonical("DOC.TXT"), AccessCode::read);
  ASSERT_TRUE(document.ok());
  EXPECT_TRUE(dos_.is_same_file(canonical("ODD.TXT"), document.value));
  EXPECT_TRUE(dos_.is_same_file(canonical("DOC.TXT"), document.value));
  EXPECT_FALSE(dos_.is_same_file(canonical("EVEN.TXT"), document.value));
  // A name that cannot be found answers false rather than failing, and so does a handle that was
  // not opened, such as 200 below.
  EXPECT_FALSE(dos_.is_same_file(canonical("MISSING.TXT"), document.value));
  EXPECT_FALSE(dos_.is_same_file(canonical("ODD.TXT"), 200));
}

TEST_F(HostDosTest, StandardOutputIsTheSameFileAsItsName) {
  const std::string path = scratch_.write("out.txt", "");
  // Sharing is allowed because the file is read under its name while this handle is still open.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE old_output = GetStdHandle(STD_OUTPUT_HANDLE);
  // Replaced before the ConsoleWindow is made, so that the window finds a file and not a console.
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  {
    ConsoleWindow screen;
    HostDos dos({}, screen);
    EXPECT_FALSE(screen.is_console());
    EXPECT_TRUE(dos.is_same_file(canonical("OUT.TXT"), standard_output));
    dos.direct_console_output('R');
    // Read while the handle is still open, so the character cannot have waited for a close.
    EXPECT_EQ(scratch_.read("out.txt"), "R") << "the report reaches the file at once";
  }
  SetStdHandle(STD_OUTPUT_HANDLE, old_output);
  CloseHandle(file);
}

// Tries the table on its own, without files. The answer depends on the operation too: a full disk
// is a short count at a write, error 5 with 0x52 at a create, and error 5 with 0x27 at a close.
TEST(HostErrorTable, MapsTheWin32ErrorsTheServicesTellApart) {
  using Kind = DosFailure::Kind;
  const struct {
    DWORD error;
    HostOperation operation;
    Kind kind;
    // For Kind::error this is the DOS error the call returns, for Kind::critical the critical
    // error's code, and for a short transfer 0. In the critical rows `extended` is the code plus
    // 0x13: 2 gives 0x15 and 12 gives 0x1F.
    std::uint8_t code;
    std::uint16_t extended;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, HostOperation::open, Kind::error, 2, 2},
      {ERROR_PATH_NOT_FOUND, HostOperation::create, Kind::error, 3, 3},
      {ERROR_TOO_MANY_OPEN_FILES, HostOperation::open, Kind::error, 4, 4},
      {ERROR_ACCESS_DENIED, HostOperation::create, Kind::error, 5, 5},
      {ERROR_SHARING_VIOLATION, HostOperation::open, Kind::error, 5, 0x20},
      {ERROR_LOCK_VIOLATION, HostOperation::open, Kind::error, 5, 0x21},
      {ERROR_INVALID_NAME, HostOperation::open, Kind::error, 3, 3},
      {ERROR_BAD_PATHNAME, HostOperation::create, Kind::error, 3, 3},
      {ERROR_DISK_FULL, HostOperation::create, Kind::error, 5, 0x52},
      {ERROR_HANDLE_DISK_FULL, HostOperation::create, Kind::error, 5, 0x52},
      {ERROR_DISK_FULL, HostOperation::write, Kind::short_transfer, 0, 0},
      {ERROR_HANDLE_DISK_FULL, HostOperation::write, Kind::short_transfer, 0, 0},
      // A pipe closed at its other end, at each moment of its closing: the byte is lost.
      {ERROR_BROKEN_PIPE, HostOperation::write, Kind::short_transfer, 0, 0},
      {ERROR_NO_DATA, HostOperation::write, Kind::short_transfer, 0, 0},
      {ERROR_PIPE_NOT_CONNECTED, HostOperation::write, Kind::short_transfer, 0, 0},
      {ERROR_DISK_FULL, HostOperation::close, Kind::error, 5, 0x27},
      {ERROR_WRITE_PROTECT, HostOperation::write, Kind::critical, 0, 0x13},
      {ERROR_WRITE_PROTECT, HostOperation::create, Kind::critical, 0, 0x13},
      {ERROR_BAD_UNIT, HostOperation::read, Kind::critical, 1, 0x14},
      {ERROR_NOT_READY, HostOperation::open, Kind::critical, 2, 0x15},
      {ERROR_CRC, HostOperation::read, Kind::critical, 12, 0x1F},
      {ERROR_IO_DEVICE, HostOperation::write, Kind::critical, 12, 0x1F},
      // A full disk that no DOS write waits for, or met by a read.
      {ERROR_DISK_FULL, HostOperation::read, Kind::error, 5, 0x27},
      {ERROR_HANDLE_DISK_FULL, HostOperation::write_behind, Kind::error, 5, 0x27},
      // Any other of DOS's own errors refuses an open as "access denied" and tells itself;
      // a later Win32 error fails the open critically.
      {ERROR_INVALID_HANDLE, HostOperation::open, Kind::error, 5, 6},
      {ERROR_NOT_ENOUGH_MEMORY, HostOperation::create, Kind::error, 5, 8},
      {ERROR_HANDLE_DISK_FULL, HostOperation::open, Kind::error, 5, 39},
      {ERROR_DISK_FULL, HostOperation::open, Kind::critical, 12, 0x1F},
      {ERROR_BROKEN_PIPE, HostOperation::open, Kind::critical, 12, 0x1F},
      // A pipe whose writer has gone ends a read; one met at a close is no short count.
      {ERROR_BROKEN_PIPE, HostOperation::read, Kind::short_transfer, 0, 0},
      {ERROR_BROKEN_PIPE, HostOperation::close, Kind::critical, 12, 0x1F},
      {ERROR_NO_DATA, HostOperation::write_behind, Kind::critical, 12, 0x1F},
      // A transfer refused by the handle's access; the open's errors are no answer to one.
      {ERROR_ACCESS_DENIED, HostOperation::write, Kind::error, 5, 5},
      {ERROR_INVALID_HANDLE, HostOperation::read, Kind::error, 5, 5},
      {ERROR_SHARING_VIOLATION, HostOperation::write, Kind::critical, 12, 0x1F},
      {ERROR_FILE_NOT_FOUND, HostOperation::read, Kind::critical, 12, 0x1F},
  };
  for (const auto& c : cases) {
    const DosFailure failure = dos_failure_for(c.error, c.operation);
    // Names the Win32 error and the operation, since one error stands in several rows.
    EXPECT_EQ(failure.kind, c.kind) << c.error << " at " << static_cast<int>(c.operation);
    EXPECT_EQ(failure.code, c.code) << c.error << " at " << static_cast<int>(c.operation);
    EXPECT_EQ(failure.extended, c.extended) << c.error << " at " << static_cast<int>(c.operation);
  }
}

// Run as a user without special rights: wine run by root grants what Windows refuses.
TEST_F(HostDosTest, AccessDeniedForAReadOnlyFile) {
  const std::string path = scratch_.write("locked.txt", "keep");
  ASSERT_NE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(dos_.open(canonical("LOCKED.TXT"), AccessCode::write).error, dos_error::access_denied);
  // Here the extended error is "access denied" as well, which sets a protected file apart from one
  // that is in use.
  EXPECT_EQ(dos_.extended_error(), dos_error::access_denied);
  EXPECT_EQ(dos_.create(canonical("LOCKED.TXT"), 0).error, dos_error::access_denied);
  // Reading stays allowed; the attribute forbids writing alone.
  EXPECT_TRUE(dos_.open(canonical("LOCKED.TXT"), AccessCode::read).ok());
  // Windows refuses to delete a read-only file, so the attribute goes before the scratch directory
  // is cleared away.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // The refused create must not have emptied the file on its way to failing.
  EXPECT_EQ(scratch_.read("locked.txt"), "keep");
}

} // namespace
} // namespace varlosk::windows
