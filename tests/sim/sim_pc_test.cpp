// The simulated PC answers as DOS and the BIOS do.

#include "platform/sim/sim_pc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace varlosk::sim {
namespace {

// The span borrows the string's storage and copies nothing, so it stays valid only while the
// string does. A temporary made from a literal, as in `write(handle, bytes_of("PAGE"))`, lives
// until the end of that full expression, which is long enough for the call.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gathers the rest of the input in reads of at most `block` bytes. A successful answer of 0 bytes
// marks the end: ten bytes with a block of 3 come as 3, 3, 3 and 1, then 0.
std::string read_all(SimDos& dos, DosHandle handle, std::size_t block) {
  std::string result;
  std::vector<std::uint8_t> buffer(block);
  for (;;) {
    const DosAnswer answer = dos.read(handle, buffer);
    EXPECT_TRUE(answer.ok());
    // EXPECT_TRUE does not leave the function, so a failing read has to end the loop here, or it
    // could repeat for ever.
    if (!answer.ok() || answer.value == 0) {
      return result;
    }
    result.append(buffer.begin(), buffer.begin() + answer.value);
  }
}

// A handler that records what it was handed, makes the DOS calls the run-time makes
// inside one, and either answers or abandons the call.
class RecordingHandler : public CriticalErrorHandler {
public:
  explicit RecordingHandler(SimDos& dos) : dos_(dos) {}

  // The order matters: the error is recorded and the extended code fetched before `inside` runs,
  // because DOS calls made there may change that code, and the exception comes last so that
  // `inside` still runs in an abandoned call.
  CriticalResponse on_critical_error(const CriticalError& error) override {
    received.push_back(error);
    // This is itself a DOS call, so it leaves its own entry in the call log.
    extended_seen = dos_.extended_error();
    if (inside) {
      inside();
    }
    // Throwing unwinds through the simulated DOS call, so its caller gets an exception and no
    // answer.
    if (abandon) {
      throw std::runtime_error("abandoned");
    }
    return CriticalResponse::ignore;
  }
  // Throws whatever `abandon` says and adds nothing to `received`. It uses the same exception type
  // as an abandoned call, so one catch covers both.
  void on_end_from_outside() override { throw std::runtime_error("ended from outside"); }

  bool abandon = true;
  // Optional work done while the interrupted call is still pending. Left empty, it is skipped.
  std::function<void()> inside;
  std::vector<CriticalError> received;
  // The extended error code as it stood while the handler ran, kept apart from what the caller can
  // ask for afterwards.
  std::uint16_t extended_seen = 0;

private:
  SimDos& dos_;
};

// C:\DOCS holds REPORT.TXT, the read-only LOCKED.TXT and the directory SUB; C:\FULL
// takes no further entry but holds OLD.TXT; C:\ONE takes one more.
void populate(SimFileSystem& files) {
  files.write_file("C:\\DOCS\\REPORT.TXT", "page one\r\n");
  files.write_file("C:\\DOCS\\LOCKED.TXT", "keep", FileAttributes{.read_only = true});
  files.make_directory("C:\\DOCS\\SUB");
  files.write_file("C:\\FULL\\OLD.TXT", "old");
  // The limit comes after OLD.TXT is written, so that file's entry already exists when the
  // directory closes to new ones.
  files.limit_entries("C:\\FULL", 0);
  files.make_directory("C:\\ONE");
  files.limit_entries("C:\\ONE", 1);
}

// GoogleTest builds a new fixture object for each test, so handles, faults, log entries and file
// changes do not carry over from one test to the next.
class SimDosTest : public testing::Test {
protected:
  SimDosTest() { populate(pc.files); }

  SimPc pc;
};

// `error` is the code the call itself answers with, 0 for success. `extended` is what the extended
// error query gives afterwards and is compared only when the call fails. `access` has no effect on
// a create case.
struct OpenCase {
  const char* what;
  bool create;
  const char* name;
  AccessCode access;
  std::uint16_t error;
  std::uint16_t extended;
};

TEST(SimDos, OpenAndCreateAnswerAsDos) {
  // The two codes differ only for a new file in the full directory: the call answers 5, the same
  // as for a read-only file, and only the extended code 0x52 tells the two apart.
  const OpenCase cases[] = {
      {"existing file", false, "C:\\DOCS\\REPORT.TXT", AccessCode::read, 0, 0},
      {"case and slashes", false, "c:/docs/report.txt", AccessCode::write, 0, 0},
      {"missing file", false, "C:\\DOCS\\NONE.TXT", AccessCode::read, 2, 2},
      {"missing directory", false, "C:\\NODIR\\REPORT.TXT", AccessCode::read, 3, 3},
      {"a file as directory", false, "C:\\DOCS\\REPORT.TXT\\X", AccessCode::read, 3, 3},
      {"missing drive", false, "Q:\\REPORT.TXT", AccessCode::read, 3, 3},
      {"directory", false, "C:\\DOCS\\SUB", AccessCode::read, 5, 5},
      {"read-only for reading", false, "C:\\DOCS\\LOCKED.TXT", AccessCode::read, 0, 0},
      {"read-only for writing", false, "C:\\DOCS\\LOCKED.TXT", AccessCode::write, 5, 5},
      {"wildcard directory *", false, "C:\\D*\\REPORT.TXT", AccessCode::read, 3, 3},
      {"wildcard directory ?", false, "C:\\DOC?\\REPORT.TXT", AccessCode::read, 3, 3},
      {"relative to \\DOCS", false, "C:REPORT.TXT", AccessCode::read, 0, 0},
      {"create new", true, "C:\\DOCS\\NEW.TXT", AccessCode::write, 0, 0},
      {"create in missing directory", true, "C:\\NODIR\\NEW.TXT", AccessCode::write, 3, 3},
      {"create over read-only", true, "C:\\DOCS\\LOCKED.TXT", AccessCode::write, 5, 5},
      {"create over directory", true, "C:\\DOCS\\SUB", AccessCode::write, 5, 5},
      {"create new in full directory", true, "C:\\FULL\\NEW.TXT", AccessCode::write, 5, 0x52},
      // No new entry is needed for a file that is there.
      {"create existing in full directory", true, "C:\\FULL\\OLD.TXT", AccessCode::write, 0, 0},
      {"create the last free entry", true, "C:\\ONE\\NEW.TXT", AccessCode::write, 0, 0},
  };
  for (const OpenCase& test : cases) {
    SCOPED_TRACE(test.what);
    // Each case needs its own machine, since creating changes the files and uses up free entries,
    // and the expected handle of 5 holds only while no other is open.
    SimPc pc;
    populate(pc.files);
    const DosAnswer answer =
        test.create ? pc.dos.create(test.name, 0) : pc.dos.open(test.name, test.access);
    EXPECT_EQ(answer.error, test.error);
    if (test.error == 0) {
      // Handles 0 to 4 are the standard ones, so the first file gets 5. The count of open handles
      // leaves the standard ones out.
      EXPECT_EQ(answer.value, 5);
      EXPECT_EQ(pc.dos.open_handles(), 1U);
    } else {
      // Asked straight after the failing call, while the code still belongs to it. A failed open
      // or create must also leave no handle behind.
      EXPECT_EQ(pc.dos.extended_error(), test.extended);
      EXPECT_EQ(pc.dos.open_handles(), 0U);
    }
  }
}

// The directory has room for one entry, and A.TXT takes it. Creating A.TXT again reuses that entry
// and succeeds, while B.TXT would need a second one and is refused without leaving a file.
TEST_F(SimDosTest, ADirectoryLimitCountsOnlyNewEntries) {
  ASSERT_TRUE(pc.dos.create("C:\\ONE\\A.TXT", 0).ok());
  EXPECT_TRUE(pc.dos.create("C:\\ONE\\A.TXT", 0).ok());
  const DosAnswer past_limit = pc.dos.create("C:\\ONE\\B.TXT", 0);
  EXPECT_EQ(past_limit.error, dos_error::access_denied);
  EXPECT_EQ(pc.dos.extended_error(), extended_error::cannot_make_directory_entry);
  EXPECT_FALSE(pc.files.exists("C:\\ONE\\B.TXT"));
}

// Opening the same file fifteen times uses up handles 5 to 19. From then on open and create both
// answer with the handle error, whatever the name.
TEST_F(SimDosTest, HandlesRunFromFiveToBelowTheLimit) {
  // DOS's 20 handles less the 5 standard ones.
  for (DosHandle expected = 5; expected < 20; ++expected) {
    EXPECT_EQ(pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).value, expected);
  }
  // Handles are granted before the name is looked up, so a missing file answers 4 too.
  EXPECT_EQ(pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).error,
            dos_error::too_many_open_files);
  EXPECT_EQ(pc.dos.create("C:\\DOCS\\NEW.TXT", 0).error, dos_error::too_many_open_files);
  EXPECT_EQ(pc.dos.open("C:\\DOCS\\NONE.TXT", AccessCode::read).error,
            dos_error::too_many_open_files);
  // Handle 12 is the only free one, so the next open must return it, and the count is back at 20 -
  // 5 = 15.
  ASSERT_TRUE(pc.dos.close(12).ok());
  EXPECT_EQ(pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).value, 12);
  EXPECT_EQ(pc.dos.open_handles(), 15U);

  SimPc small;
  // The limit counts the standard handles too: with 6, only handle 5 is left for a file.
  small.dos.set_handle_limit(6);
  EXPECT_EQ(small.dos.create("C:\\DOCS\\A.TXT", 0).value, 5);
  EXPECT_EQ(small.dos.create("C:\\DOCS\\B.TXT", 0).error, dos_error::too_many_open_files);
}

// Opening for writing alone changes nothing in the file. Creating over it empties it at once,
// before any write.
TEST_F(SimDosTest, OpenKeepsContentsAndCreateEmptiesTheFile) {
  const DosAnswer opened = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::write);
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(pc.dos.close(opened.value).ok());
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\REPORT.TXT"), "page one\r\n");

  const DosAnswer created = pc.dos.create("C:\\DOCS\\REPORT.TXT", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\REPORT.TXT"), "");
}

// The first write overlays bytes 0 to 3 of the ten and leaves the tail in place. The write of no
// bytes then cuts the file at position 4, and the last write goes on from there, giving "PAGE
// two".
TEST_F(SimDosTest, WritingNothingCutsTheFileAtItsPosition) {
  const DosHandle handle = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::write).value;
  EXPECT_EQ(pc.dos.write(handle, bytes_of("PAGE")).value, 4);
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\REPORT.TXT"), "PAGE one\r\n");
  EXPECT_EQ(pc.dos.write(handle, {}).value, 0);
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\REPORT.TXT"), "PAGE");
  EXPECT_EQ(pc.dos.write(handle, bytes_of(" two")).value, 4);
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\REPORT.TXT"), "PAGE two");
}

TEST_F(SimDosTest, ReadAndWriteKeepToTheirAccessAndHandles) {
  const DosHandle reader = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).value;
  EXPECT_EQ(read_all(pc.dos, reader, 3), "page one\r\n");
  // The access chosen at opening binds the handle both ways: a reader may not write, and further
  // down a writer may not read.
  EXPECT_EQ(pc.dos.write(reader, bytes_of("x")).error, dos_error::access_denied);

  const DosHandle writer = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::write).value;
  std::uint8_t byte = 0;
  EXPECT_EQ(pc.dos.read(writer, {&byte, 1}).error, dos_error::access_denied);

  ASSERT_TRUE(pc.dos.close(writer).ok());
  // Once closed, the number is invalid for a second close as well as for a read, and the extended
  // code repeats the same error.
  EXPECT_EQ(pc.dos.close(writer).error, dos_error::invalid_handle);
  EXPECT_EQ(pc.dos.read(writer, {&byte, 1}).error, dos_error::invalid_handle);
  EXPECT_EQ(pc.dos.extended_error(), dos_error::invalid_handle);
  EXPECT_EQ(pc.dos.device_information(reader).value, 2); // drive C
}

TEST_F(SimDosTest, ACharacterDeviceAnswersInEveryDirectory) {
  pc.files.add_char_device("LINE", "ab");
  // The device is found although the name is in lower case, has an extension and stands in a
  // subdirectory that holds no such file.
  const DosAnswer opened = pc.dos.open("C:\\DOCS\\SUB\\line.txt", AccessCode::read);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(pc.dos.device_information(opened.value).value, 0x8084);
  // Sets the raw-mode bit 0x20, turning 0x84 into 0xA4. The value passed has a zero high byte, yet
  // the 0x80 there stays, so a set changes only the low byte.
  ASSERT_TRUE(pc.dos.set_device_information(opened.value, 0x00A4).ok());
  EXPECT_EQ(pc.dos.device_information(opened.value).value, 0x80A4);
  EXPECT_EQ(read_all(pc.dos, opened.value, 512), "ab");

  // What is written to the device is collected apart from its input "ab", so the output holds just
  // "out".
  const DosHandle writer = pc.dos.create("C:\\LINE", 0).value;
  EXPECT_EQ(pc.dos.write(writer, bytes_of("out")).value, 3);
  EXPECT_EQ(pc.files.device_output("LINE"), "out");
  // The directory is checked before the device name counts: in a missing one even LINE answers
  // that the path was not found.
  EXPECT_EQ(pc.dos.open("C:\\NODIR\\LINE", AccessCode::read).error, dos_error::path_not_found);
}

// Writing to the standard handle and direct console output share one destination and one cursor,
// so A, B and C land in columns 0 to 2 and the cursor ends at column 3.
TEST_F(SimDosTest, StandardOutputGoesToTheScreenOrTheRedirection) {
  EXPECT_EQ(pc.dos.device_information(standard_output).value, 0x80D3);
  EXPECT_EQ(pc.dos.write(standard_output, bytes_of("AB")).value, 2);
  pc.dos.direct_console_output('C');
  EXPECT_EQ(pc.screen.row_text(0).substr(0, 4), "ABC ");
  EXPECT_EQ(pc.screen.cursor(), (CellPosition{0, 3}));

  SimPc redirected;
  redirected.dos.redirect_output();
  // Without the device bit 0x80 the low byte is a drive number, 2 for C, so the output looks like
  // a disk file. Standard input still answers as a device.
  EXPECT_EQ(redirected.dos.device_information(standard_output).value, 0x0002);
  EXPECT_EQ(redirected.dos.device_information(standard_input).value, 0x80D3);
  EXPECT_EQ(redirected.dos.write(standard_output, bytes_of("AB")).value, 2);
  // Direct console output follows the redirection too, and the carriage return is kept as a plain
  // byte. The screen stays blank.
  redirected.dos.direct_console_output('\r');
  EXPECT_EQ(redirected.dos.redirected_output(), "AB\r");
  EXPECT_EQ(redirected.screen.row_text(0), std::string(80, ' '));
}

// Both names lead to one file, so identity does not depend on the spelling of the path, and text
// written through one name is read through the other. A name that does not exist is simply not the
// same file.
TEST_F(SimDosTest, ALinkIsTheSameFile) {
  pc.files.link("C:\\DOCS\\REPORT.TXT", "C:\\ODD.TXT");
  const DosHandle handle = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).value;
  EXPECT_TRUE(pc.dos.is_same_file("c:\\odd.txt", handle));
  EXPECT_TRUE(pc.dos.is_same_file("C:\\DOCS\\REPORT.TXT", handle));
  EXPECT_FALSE(pc.dos.is_same_file("C:\\DOCS\\LOCKED.TXT", handle));
  EXPECT_FALSE(pc.dos.is_same_file("C:\\DOCS\\NONE.TXT", handle));
  pc.files.write_file("C:\\ODD.TXT", "shared");
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\REPORT.TXT"), "shared");
}

TEST_F(SimDosTest, AnErrorFaultFiresOnItsNthMatchingCallOnly) {
  // `nth` counts only calls that meet the fault's conditions. The open of LOCKED.TXT has another
  // name, so the fault fires on the third open made here, which is the second of REPORT.TXT.
  pc.dos.add_fault({.function = DosFunction::open,
                    .nth = 2,
                    .name = "C:\\DOCS\\REPORT.TXT",
                    .error = dos_error::access_denied,
                    .extended = extended_error::sharing_violation});
  EXPECT_TRUE(pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).ok());
  EXPECT_TRUE(pc.dos.open("C:\\DOCS\\LOCKED.TXT", AccessCode::read).ok()); // not counted
  EXPECT_FALSE(pc.dos.all_faults_fired());
  const DosAnswer faulted = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read);
  EXPECT_EQ(faulted.error, dos_error::access_denied);
  EXPECT_EQ(faulted.value, 0);
  EXPECT_EQ(pc.dos.extended_error(), extended_error::sharing_violation);
  // The faulted open gave out no handle, so only the two earlier ones are open. The next open
  // succeeds because a fault fires once.
  EXPECT_EQ(pc.dos.open_handles(), 2U);
  EXPECT_TRUE(pc.dos.all_faults_fired());
  EXPECT_TRUE(pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).ok());

  const std::vector<DosCall> opens = pc.dos.calls_of(DosFunction::open);
  ASSERT_EQ(opens.size(), 4U);
  // The log is indexed from 0 and also holds the open that the fault did not count, so the faulted
  // call is entry 2.
  EXPECT_EQ(opens[2].name, "C:\\DOCS\\REPORT.TXT");
  EXPECT_EQ(opens[2].answer.error, dos_error::access_denied);
}

TEST_F(SimDosTest, AnErrorFaultWithoutExtendedCodeReportsItsError) {
  const DosHandle handle = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::write).value;
  // The opened file has handle 5, so this fault never matches. The next one names no handle and
  // fires on the first write, and with no extended code given, the query repeats its error 29.
  pc.dos.add_fault({.function = DosFunction::write, .handle = DosHandle{6}, .error = 5});
  pc.dos.add_fault({.function = DosFunction::write, .error = 29});
  EXPECT_EQ(pc.dos.write(handle, bytes_of("x")).error, 29);
  EXPECT_EQ(pc.dos.extended_error(), 29);
  // The faulted write did not reach the file.
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\REPORT.TXT"), "page one\r\n");
  EXPECT_FALSE(pc.dos.all_faults_fired()); // handle 6 was never written
}

// The exception leaves the open before a handle is allocated. The log still holds the call, marked
// critical, with an answer of 0/0 because it never completed.
TEST_F(SimDosTest, AnAbandonedOpenAllocatesNoHandle) {
  RecordingHandler handler(pc.dos);
  pc.dos.take_over_vectors(handler);
  const CriticalError not_ready{.drive = 0, .code = 2};
  pc.dos.add_fault({.function = DosFunction::open,
                    .kind = Fault::Kind::critical,
                    .extended = 0x15,
                    .critical = not_ready});
  EXPECT_THROW(pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read), std::runtime_error);
  EXPECT_EQ(pc.dos.open_handles(), 0U);
  ASSERT_EQ(handler.received.size(), 1U);
  EXPECT_EQ(handler.received[0].code, 2);
  EXPECT_EQ(handler.received[0].drive, 0);
  // The fault's extended code must already be in place while the handler runs, since that is where
  // a handler would ask for it.
  EXPECT_EQ(handler.extended_seen, 0x15);
  const DosCall open = pc.dos.calls_of(DosFunction::open).at(0);
  EXPECT_TRUE(open.critical);
  EXPECT_EQ(open.answer.error, 0);
  EXPECT_EQ(open.answer.value, 0);
  // The handler's own call is logged after the call it interrupted.
  EXPECT_EQ(pc.dos.calls().back().function, DosFunction::extended_error);
}

TEST_F(SimDosTest, AnAbandonedCloseLeavesItsHandleOpenUnlessTheHandlerClosesIt) {
  RecordingHandler handler(pc.dos);
  pc.dos.take_over_vectors(handler);
  const DosHandle handle = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).value;
  pc.dos.add_fault({.function = DosFunction::close, .kind = Fault::Kind::critical});
  EXPECT_THROW(pc.dos.close(handle), std::runtime_error);
  EXPECT_EQ(pc.dos.open_handles(), 1U);

  // The first fault is spent, so a second is needed. Its count starts when it is added, so it
  // fires on the next close.
  pc.dos.add_fault({.function = DosFunction::close, .kind = Fault::Kind::critical});
  // The nested close finds the fault already fired and goes through, so the handle is gone even
  // though the outer close is abandoned.
  handler.inside = [&] { EXPECT_TRUE(pc.dos.close(handle).ok()); };
  EXPECT_THROW(pc.dos.close(handle), std::runtime_error);
  EXPECT_EQ(pc.dos.open_handles(), 0U);
  EXPECT_TRUE(pc.dos.all_faults_fired());
}

// With `ignore` the interrupted write is carried out and answers normally, so both pairs of bytes
// arrive. Only the critical mark in the log shows that the second write was interrupted.
TEST_F(SimDosTest, AnIgnoredCriticalErrorLetsTheCallProceed) {
  RecordingHandler handler(pc.dos);
  handler.abandon = false;
  pc.dos.take_over_vectors(handler);
  const DosHandle handle = pc.dos.create("C:\\DOCS\\NEW.TXT", 0).value;
  pc.dos.add_fault({.function = DosFunction::write, .nth = 2, .kind = Fault::Kind::critical});
  EXPECT_EQ(pc.dos.write(handle, bytes_of("ab")).value, 2);
  EXPECT_EQ(pc.dos.write(handle, bytes_of("cd")).value, 2);
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\NEW.TXT"), "abcd");
  EXPECT_EQ(handler.received.size(), 1U);
  const std::vector<DosCall> writes = pc.dos.calls_of(DosFunction::write);
  EXPECT_FALSE(writes[0].critical);
  EXPECT_TRUE(writes[1].critical);
  EXPECT_EQ(writes[1].answer.value, 2);
}

TEST_F(SimDosTest, ACriticalErrorWithoutHandlerIsATestBug) {
  pc.dos.add_fault({.function = DosFunction::read, .kind = Fault::Kind::critical});
  const DosHandle handle = pc.dos.open("C:\\DOCS\\REPORT.TXT", AccessCode::read).value;
  std::uint8_t byte = 0;
  // A logic_error stands apart from the handler's runtime_error, so a test that forgot its handler
  // cannot be mistaken for one that abandoned a call.
  EXPECT_THROW(pc.dos.read(handle, {&byte, 1}), std::logic_error);
}

// A short write is a success that answers fewer bytes than asked: 3 of 512, with no error code.
// The log keeps the count asked for, so the two can be compared.
TEST_F(SimDosTest, AShortWriteTakesOnlyWhatTheDiskHolds) {
  const DosHandle handle = pc.dos.create("C:\\DOCS\\NEW.TXT", 0).value;
  pc.dos.add_fault(
      {.function = DosFunction::write, .kind = Fault::Kind::short_write, .bytes_taken = 3});
  const std::string block(512, 'x');
  EXPECT_EQ(pc.dos.write(handle, bytes_of(block)).value, 3);
  EXPECT_EQ(pc.files.read_file("C:\\DOCS\\NEW.TXT"), "xxx");
  EXPECT_EQ(pc.dos.calls_of(DosFunction::write).at(0).count, 512U);
}

// A run of one-byte reads, against the single reads it stands for: each run's reads are
// made one at a time, as a reader would, up to the first that does not deliver its byte.
struct ByteRunCase {
  const char* what;
  std::string input;
  bool on_device;
  std::vector<std::size_t> runs;
  // Added after the file is opened, so `nth` counts the reads of all runs together.
  std::vector<Fault> faults;
  bool handler_abandons;
  // Each run's answer, up to a run that a critical error abandons.
  std::vector<std::string> answers;
};

// GoogleTest uses this to print the parameter, which keeps failure messages to the case's
// description.
std::ostream& operator<<(std::ostream& out, const ByteRunCase& c) {
  return out << c.what;
}

// What a sequence of reads left: the log, the bytes, what the handler was handed, whether
// every fault fired, and where the reads stopped (each run's answer).
struct ReadsOutcome {
  std::string log;
  std::string bytes;
  std::vector<std::string> answers;
  std::size_t criticals = 0;
  bool faults_fired = false;
  std::uint16_t extended = 0;
  bool abandoned = false;

  // Compares every member, so a field added here is checked by the test without further work.
  friend bool operator==(const ReadsOutcome&, const ReadsOutcome&) = default;
};

// Gives one line for each call: function name, handle, byte count, then error/value. A one-byte
// read on handle 5 that delivers ends in "5 1 -> 0/1". As text, a mismatch shows which call
// differs.
std::string described(const std::vector<DosCall>& calls) {
  std::string text;
  for (const DosCall& call : calls) {
    text += std::string(function_name(call.function)) + " " + std::to_string(call.handle) + " " +
            std::to_string(call.count) + " -> " + std::to_string(call.answer.error) + "/" +
            std::to_string(call.answer.value) + (call.critical ? " critical" : "") + "\n";
  }
  return text;
}

// A full run gives just its count. Otherwise the stopping read follows as error/value: "4, stopped
// by 0/0" is the end of input after four bytes, "2, stopped by 5/0" an error after two.
std::string described(const DosRunAnswer& run) {
  std::string text = std::to_string(run.delivered);
  if (run.stop) {
    text +=
        ", stopped by " + std::to_string(run.stop->error) + "/" + std::to_string(run.stop->value);
  }
  return text;
}

// Plays one case on a new machine, either through `read_byte_run` or through the single reads it
// must equal. The setup is the same for both, so any difference in the outcome comes from the way
// of reading.
ReadsOutcome read_in_runs(const ByteRunCase& c, bool as_runs) {
  SimPc pc;
  RecordingHandler handler(pc.dos);
  handler.abandon = c.handler_abandons;
  pc.dos.take_over_vectors(handler);
  if (c.on_device) {
    pc.files.add_char_device("LINE", c.input);
  } else {
    pc.files.write_file("C:\\DOCS\\LINE.TXT", c.input);
  }
  const DosHandle handle =
      pc.dos.open(c.on_device ? "C:\\LINE" : "C:\\DOCS\\LINE.TXT", AccessCode::read).value;
  for (const Fault& fault : c.faults) {
    pc.dos.add_fault(fault);
  }
  // Marks where the log stands after the open, so that the compared part starts with the reads.
  const std::size_t calls_before = pc.dos.calls().size();
  ReadsOutcome outcome;
  try {
    for (const std::size_t size : c.runs) {
      // The filler makes a byte that is counted as delivered but never stored show up as '?' in
      // the outcome.
      std::vector<std::uint8_t> buffer(size, '?');
      DosRunAnswer run;
      if (as_runs) {
        run = pc.dos.read_byte_run(handle, buffer);
      } else {
        for (std::size_t index = 0; index < size && !run.stop; ++index) {
          const DosAnswer answer = pc.dos.read(handle, {&buffer[index], 1});
          // A successful answer of 0 bytes is the end of input. It delivers nothing, so it stops
          // the run just as an error does.
          if (answer.ok() && answer.value == 1) {
            ++run.delivered;
          } else {
            run.stop = answer;
          }
        }
      }
      // Reached only when the run returns. An exception skips both lines, so an abandoned run adds
      // neither bytes nor an answer, though its reads remain in the log.
      outcome.bytes.append(buffer.begin(), buffer.begin() + run.delivered);
      outcome.answers.push_back(described(run));
    }
  } catch (const std::runtime_error&) {
    // Both ways the handler throws end up here, and the remaining runs are not made.
    outcome.abandoned = true;
  }
  const std::vector<DosCall>& calls = pc.dos.calls();
  // Taken before the extended error query below, which is a DOS call and would add an entry of its
  // own.
  outcome.log = described({calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end()});
  outcome.criticals = handler.received.size();
  outcome.faults_fired = pc.dos.all_faults_fired();
  outcome.extended = pc.dos.extended_error();
  return outcome;
}

class ByteRunTest : public testing::TestWithParam<ByteRunCase> {};

// The separate comparisons come first to name the part that differs, and the whole comparison
// covers the remaining fields. The fixed answers are needed as well, since both ways of reading
// could agree on a wrong result.
TEST_P(ByteRunTest, LeavesTheLogAndTheFaultsOfItsSingleReads) {
  const ByteRunCase& c = GetParam();
  const ReadsOutcome single = read_in_runs(c, false);
  const ReadsOutcome runs = read_in_runs(c, true);
  EXPECT_EQ(runs.log, single.log);
  EXPECT_EQ(runs.bytes, single.bytes);
  EXPECT_EQ(runs.answers, single.answers);
  EXPECT_EQ(runs, single);
  EXPECT_TRUE(runs.faults_fired);
  EXPECT_EQ(runs.answers, c.answers);
  // An abandoned run has no answer, so fewer answers than runs means that the case expects to be
  // abandoned.
  EXPECT_EQ(runs.abandoned, c.answers.size() < c.runs.size());
}

const Fault read_error_at(int nth, std::uint16_t error = dos_error::access_denied) {
  return {.function = DosFunction::read, .nth = nth, .error = error};
}

const Fault critical_read_at(int nth) {
  return {.function = DosFunction::read,
          .nth = nth,
          .kind = Fault::Kind::critical,
          .extended = 0x1F,
          .critical = {.code = 12, .device = FailedDevice::character_device}};
}

// Where a fault counts across runs, reads 1 to 3 fill the first run, read 4 delivers "d" and read
// 5 fails without using a byte, so the third run gets "efg". With two faults, the ignored critical
// error at read 2 still delivers, read 4 fails after three bytes, and the next run finds three
// more before the end. Byte 0x1A is ordinary data on device and disk alike. The disk file's
// literal is split because "c" and "d" would otherwise count as digits of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    SimDos, ByteRunTest,
    testing::Values(
        ByteRunCase{
            "the end inside the run", "ab\x1a\r", true, {8}, {}, true, {"4, stopped by 0/0"}},
        ByteRunCase{"runs shorter than the input",
                    "abcdefg",
                    true,
                    {3, 3, 3},
                    {},
                    true,
                    {"3", "3", "1, stopped by 0/0"}},
        ByteRunCase{"an empty device",
                    "",
                    true,
                    {4, 4},
                    {},
                    true,
                    {"0, stopped by 0/0", "0, stopped by 0/0"}},
        ByteRunCase{"an error at the first read",
                    "abc",
                    true,
                    {4},
                    {read_error_at(1)},
                    true,
                    {"0, stopped by 5/0"}},
        ByteRunCase{"an error inside the run",
                    "abcdef",
                    true,
                    {4},
                    {read_error_at(3, 31)},
                    true,
                    {"2, stopped by 31/0"}},
        ByteRunCase{"an error at the end's read",
                    "ab",
                    true,
                    {4},
                    {read_error_at(3)},
                    true,
                    {"2, stopped by 5/0"}},
        ByteRunCase{"a fault counted across runs",
                    "abcdefgh",
                    true,
                    {3, 3, 3},
                    {read_error_at(5)},
                    true,
                    {"3", "1, stopped by 5/0", "3"}},
        ByteRunCase{"an abandoned critical error inside the run",
                    "abcdef",
                    true,
                    {6},
                    {critical_read_at(4)},
                    true,
                    {}},
        ByteRunCase{
            "an end from outside inside the run",
            "abcdef",
            true,
            {6},
            {{.function = DosFunction::read, .nth = 3, .kind = Fault::Kind::end_from_outside}},
            true,
            {}},
        ByteRunCase{"an ignored critical error inside the run",
                    "abcdef",
                    true,
                    {6},
                    {critical_read_at(2)},
                    false,
                    {"6"}},
        ByteRunCase{"two faults in one run",
                    "abcdef",
                    true,
                    {4, 4},
                    {critical_read_at(2), read_error_at(4)},
                    false,
                    {"3, stopped by 5/0", "3, stopped by 0/0"}},
        ByteRunCase{"a disk file",
                    "ab\x1a"
                    "cd",
                    false,
                    {3, 3},
                    {},
                    true,
                    {"3", "2, stopped by 0/0"}}),
    [](const testing::TestParamInfo<ByteRunCase>& info) {
      // Test names may not hold spaces or punctuation, so these become underscores: "the end's
      // read" gives "the_end_s_read". The names must stay distinct after this change.
      std::string name;
      for (const char* letter = info.param.what; *letter != '\0'; ++letter) {
        // The cast is needed because `isalnum` is undefined for negative values, which a plain
        // char can have.
        name += std::isalnum(static_cast<unsigned char>(*letter)) != 0 ? *letter : '_';
      }
      return name;
    });

TEST(SimDos, TheKeyPromptDiscardsTypeAhead) {
  SimPc pc;
  pc.dos.type_ahead("xy");
  pc.dos.type_after_prompt("k");
  // The flush throws away "xy", typed before the prompt, and only "k", typed after it, is read and
  // counted.
  EXPECT_EQ(pc.dos.flush_keyboard_and_read(), 'k');
  EXPECT_EQ(pc.dos.keys_read(), 1);
  pc.dos.type_ahead("z");
  // Here "z" is discarded and no key follows, so the call throws where a real machine would wait
  // for ever.
  EXPECT_THROW(pc.dos.flush_keyboard_and_read(), std::logic_error);
}

TEST(SimDos, CurrentDriveAndDirectory) {
  SimPc pc;
  pc.files.add_drive('a');
  pc.files.set_current_directory('A', "\\x\\y\\");
  // This number counts from 0, so 2 is C, while `current_directory` counts from 1, so 3 is C and 1
  // is A. Drives 2 and 17 do not exist here and give no value.
  EXPECT_EQ(pc.dos.current_drive(), 2);
  EXPECT_EQ(pc.dos.current_directory(3), "DOCS");
  // The path comes back in upper case, without a drive and without the outer backslashes it was
  // set with.
  EXPECT_EQ(pc.dos.current_directory(1), "X\\Y");
  EXPECT_EQ(pc.dos.current_directory(0), "DOCS"); // 0 is the current drive
  EXPECT_EQ(pc.dos.current_directory(2), std::nullopt);
  EXPECT_EQ(pc.dos.current_directory(17), std::nullopt);
}

struct TeletypeCase {
  const char* what;
  CellPosition start;
  std::string bytes;
  CellPosition end;
  char glyph;             // the last glyph written
  std::uint8_t glyph_row; // where it stands afterwards
  std::uint8_t glyph_column;
  bool scrolled;
};

TEST(SimScreen, TeletypeWrapsAndScrollsAsTheBios) {
  // In the CR case, A and B fill columns 5 and 6, CR returns to column 0, and the backspace there
  // cannot go further left. C lands in column 0, the next backspace returns to it, and D
  // overwrites C, leaving the cursor in column 1.
  const TeletypeCase cases[] = {
      {"inside a row", {3, 10}, "AB", {3, 12}, 'B', 3, 11, false},
      {"the last column moves on at once", {3, 78}, "AB", {4, 0}, 'B', 3, 79, false},
      {"a cursor past the last column wraps first", {3, 80}, "A", {4, 1}, 'A', 4, 0, false},
      {"the last cell of the screen scrolls", {24, 79}, "A", {24, 0}, 'A', 23, 79, true},
      {"LF on the bottom row scrolls, the column stays", {24, 5}, "A\n", {24, 6}, 'A', 23, 5, true},
      {"CR returns, BS steps back", {5, 5}, "AB\r\bC\bD", {5, 1}, 'D', 5, 0, false},
  };
  for (const TeletypeCase& test : cases) {
    SCOPED_TRACE(test.what);
    SimScreen screen;
    // The word on the top row is a marker: one scroll pushes it off the screen, so its absence
    // shows that a scroll took place.
    screen.store_cells({0, 0}, bytes_of("top"), 7);
    screen.set_cursor(test.start);
    for (const char byte : test.bytes) {
      screen.teletype(static_cast<std::uint8_t>(byte));
    }
    EXPECT_EQ(screen.cursor(), test.end);
    const Cell glyph = screen.cell(test.glyph_row, test.glyph_column);
    EXPECT_EQ(glyph.attribute, 7);
    EXPECT_EQ(glyph.byte, test.glyph);
    EXPECT_EQ(screen.row_text(0).substr(0, 3) == "top", !test.scrolled);
    // Holds in every case: a scroll leaves a blank bottom row, and without a scroll nothing was
    // written there.
    EXPECT_EQ(screen.row_text(24), std::string(80, ' '));
  }
}

TEST(SimScreen, TheBellRingsAndShowsNothing) {
  SimScreen screen;
  screen.teletype(7);
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.cursor(), (CellPosition{0, 0}));
  EXPECT_EQ(screen.row_text(0), std::string(80, ' '));
}

TEST(SimScreen, ScrollClearAndStoreKeepToTheirRows) {
  SimScreen screen(40, 25);
  screen.fill('.');
  screen.store_cells({1, 38}, bytes_of("xyz"), 0x1F); // clipped at the row's end
  EXPECT_EQ(screen.row_text(1), std::string(38, '.') + "xy");
  EXPECT_EQ(screen.cell(1, 39), (Cell{'y', 0x1F}));
  EXPECT_EQ(screen.row_text(2), std::string(40, '.'));

  // Both row bounds are included. Rows 1 to 23 move up by one, row 23 is left blank, and row 24
  // keeps its dots because it lies outside the range.
  screen.scroll_up(0, 23, 7);
  EXPECT_EQ(screen.row_text(0), std::string(38, '.') + "xy");
  EXPECT_EQ(screen.row_text(23), std::string(40, ' '));
  EXPECT_EQ(screen.row_text(24), std::string(40, '.'));

  screen.clear_rows(24, 24, 0x70);
  EXPECT_EQ(screen.cell(24, 0), (Cell{' ', 0x70}));

  // Moves the cursor and marks the mode unusable first, so the checks after the mode set prove
  // that it resets both and clears the screen. Only the mode set itself is counted.
  screen.set_cursor({10, 10});
  screen.set_usable_text_mode(false);
  screen.set_text_mode(80);
  EXPECT_EQ(screen.columns(), 80);
  EXPECT_EQ(screen.rows(), 25);
  EXPECT_TRUE(screen.mode().usable_text_mode);
  EXPECT_EQ(screen.mode_sets(), 1);
  EXPECT_EQ(screen.cursor(), (CellPosition{0, 0}));
  EXPECT_EQ(screen.row_text(0), std::string(80, ' '));
}

} // namespace
} // namespace varlosk::sim
