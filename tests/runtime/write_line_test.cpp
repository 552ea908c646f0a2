/*
 * Checks how lines written to a page file reach DOS and how closing ends a file's life, both when
 * DOS accepts a call and when it fails. Text for a disk file collects in a 512-byte buffer, and
 * the first write to DOS is preceded by a zero-length one, the cut, that drops the file's old
 * contents; a character device gets its bytes at once and no cut. close_all writes out what is
 * left, so contents are compared after it. Most tests call the runtime directly on a prepared
 * context, while the last one goes through a whole run with its reports.
 */
#include "runtime/closing.h"
#include "runtime/open_file.h"
#include "runtime/output_file.h"
#include "support/sim_context.h"
#include "support/sim_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlosk {
namespace {

using sim::DosFunction;
using sim::Fault;
using testing::raised_by;
using testing::report_line;
using testing::SimContext;
using testing::SimRun;

// Where the bare name ODD.TXT ends up: the simulated PC resolves it against C:\DOCS.
constexpr const char* odd_path = "C:\\DOCS\\ODD.TXT";

// The console's next item reaches the screen at the console's position, whatever the page
// lines before it did.
void expect_console_prints_next(SimContext& context, const char* why) {
  Console& console = context.run->console;
  // The console counts rows and columns from 1, the simulated screen from 0. Both are taken before
  // printing, because printing moves the cursor.
  const auto row = static_cast<std::uint8_t>(console.cursor_row() - 1);
  const auto column = static_cast<std::size_t>(console.cursor_col() - 1);
  console.print_item("z");
  EXPECT_EQ(context.pc.screen.row_text(row).substr(column, 1), "z") << why;
}

// The texts are written one call each; bytes is the whole file expected after the close.
struct WriteCase {
  std::vector<std::string> texts;
  std::string bytes;
  const char* why;
};

TEST(WriteLine, PageFileFormat) {
  // A line's bytes go out unchanged with CR LF added, so a CR or LF inside the text stays as it is
  // and one call can produce several lines in the file.
  const WriteCase cases[] = {
      {{"AB"}, "AB\r\n", "the text and CR LF"},
      {{""}, "\r\n", "an empty text"},
      {{"A\fB", "C\nD", "E\rF"}, "A\fB\r\nC\nD\r\nE\rF\r\n", "CR, LF and form feed pass"},
      {{std::string(300, 'W')}, std::string(300, 'W') + "\r\n", "no wrapping"},
      {{"\x1a"}, "\x1a\r\n", "a Ctrl-Z stays in a disk file"},
  };
  for (const auto& c : cases) {
    SimContext context;
    context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
    for (const auto& text : c.texts) {
      write_line(*context.run, 2, text);
    }
    expect_console_prints_next(context, "the page lines went to the file alone");
    close_all(*context.run);
    EXPECT_EQ(context.pc.files.read_file(odd_path), c.bytes) << c.why;
  }
}

// The old contents are 5000 bytes and the new ones 17, so without the cut a long tail of the old
// file would remain.
TEST(WriteLine, AnExistingFileHoldsExactlyWhatThisRunWrote) {
  SimContext context;
  context.pc.files.write_file(odd_path, std::string(5000, 'o'));
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  for (const char* text : {"one", "two", "three"}) {
    write_line(*context.run, 2, text);
  }
  close_all(*context.run);
  EXPECT_EQ(context.pc.files.read_file(odd_path), "one\r\ntwo\r\nthree\r\n");
}

// The cut is put off until the first write, so closing has to make it when there was none.
// Otherwise a run that wrote no lines would leave an earlier run's text in the file.
TEST(WriteLine, AFileNeverWrittenIsCutAtClose) {
  SimContext context;
  context.pc.files.write_file(odd_path, "old contents");
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  close_all(*context.run);
  EXPECT_EQ(context.pc.files.read_file(odd_path), "");
}

// Sizes of the writes made to one handle, in order. The cut appears as a 0.
std::vector<std::size_t> write_sizes(const sim::SimDos& dos, DosHandle handle) {
  std::vector<std::size_t> sizes;
  for (const auto& write : dos.calls_of(DosFunction::write)) {
    if (write.handle == handle) {
      sizes.push_back(write.count);
    }
  }
  return sizes;
}

TEST(WriteLine, FullBlocksGoToDosWhenTheNextByteArrives) {
  SimContext context;
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  const DosHandle handle = context.run->files.find(2)->handle;
  // Fills the buffer exactly, yet nothing is written: a full block waits until another byte needs
  // its place.
  write_line(*context.run, 2, std::string(510, 'a')); // 512 bytes with CR LF
  EXPECT_TRUE(write_sizes(context.pc.dos, handle).empty());
  write_line(*context.run, 2, "b");
  EXPECT_EQ(write_sizes(context.pc.dos, handle), (std::vector<std::size_t>{0, 512}))
      << "the 513th byte: first the cut, then one full block";
  // Adds 602 bytes to the 3 held from "b". Of these 605 one block of 512 goes out and 93 stay for
  // the close.
  write_line(*context.run, 2, std::string(600, 'c'));
  EXPECT_EQ(write_sizes(context.pc.dos, handle), (std::vector<std::size_t>{0, 512, 512}));
  close_all(*context.run);
  EXPECT_EQ(write_sizes(context.pc.dos, handle), (std::vector<std::size_t>{0, 512, 512, 93}));
  EXPECT_EQ(context.pc.files.read_file(odd_path)->size(), 512U + 3 + 602);
}

TEST(WriteLine, CharacterDeviceGetsEachLineAtOnceWithoutCtrlZ) {
  SimContext context;
  context.pc.files.add_char_device("PRN");
  context.run->files.open_file("PRN", 2, -1, FileMode::output);
  // A device has no contents to cut, which is also why the writes counted below include none of
  // size 0.
  EXPECT_FALSE(context.run->files.find(2)->truncate_pending);
  // The literal is split because B is a hex digit: written together, the escape would be read as
  // \x1ab. The Ctrl-Z is dropped here, though it passes into a disk file.
  write_line(*context.run, 2,
             "A\x1a"
             "B");
  EXPECT_EQ(context.pc.files.device_output("PRN"), "AB\r\n");
  for (const auto& write : context.pc.dos.calls_of(DosFunction::write)) {
    EXPECT_EQ(write.count, 1U);
  }
  close_all(*context.run);
}

// A number with no open file behind it, 0 and 300 included, is error 52. File 1 is open but for
// input, so writing to it is 54.
TEST(WriteLine, Refusals) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "x");
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  EXPECT_EQ(raised_by([&] { write_line(*context.run, 2, "x"); }), 52);
  EXPECT_EQ(raised_by([&] { write_line(*context.run, 0, "x"); }), 52);
  EXPECT_EQ(raised_by([&] { write_line(*context.run, 300, "x"); }), 52);
  EXPECT_EQ(raised_by([&] { write_line(*context.run, 1, "x"); }), 54);
}

// released tells whether the failure also closes the file and drops it from the table, or leaves
// it open.
struct WriteFaultCase {
  Fault fault;
  bool char_device;
  std::uint16_t error;
  bool released;
  const char* why;
};

TEST(WriteLine, DosWriteAndCloseFailures) {
  // DOS refuses with the same error 5 each time and the extended code makes the difference. The
  // default of 2 passes over the cut; a device has no cut, so its case asks for the first write.
  const auto write_fails = [](std::uint16_t extended, int nth = 2) {
    return Fault{.function = DosFunction::write, .nth = nth, .error = 5, .extended = extended};
  };
  const WriteFaultCase cases[] = {
      {write_fails(0x20), false, 70, false, "a sharing violation while writing"},
      {write_fails(0x05), false, 75, false, "access denied while writing"},
      {write_fails(0x05, 1), true, 57, false, "a character device"},
      {{.function = DosFunction::write,
        .nth = 2,
        .kind = Fault::Kind::short_write,
        .bytes_taken = 100},
       false,
       61,
       true,
       "a short write"},
      {{.function = DosFunction::write, .kind = Fault::Kind::short_write, .bytes_taken = 0},
       true,
       57,
       true,
       "a short write on a character device"},
  };
  for (const auto& c : cases) {
    SimContext context;
    context.pc.files.add_char_device("PRN");
    context.pc.dos.add_fault(c.fault);
    context.run->files.open_file(c.char_device ? "PRN" : "ODD.TXT", 2, -1, FileMode::output);
    const std::uint16_t error = raised_by([&] {
      // Each line is 100 bytes, so the sixth one overflows the 512-byte buffer and causes the
      // write that fails. The loop is longer than needed and ends at the raise.
      for (int i = 0; i < 20; ++i) {
        write_line(*context.run, 2, std::string(98, 'x'));
      }
    });
    EXPECT_EQ(error, c.error) << c.why;
    // A refused write leaves the file open, while a short write closes it before the error is
    // raised.
    EXPECT_EQ(context.run->files.find(2) == nullptr, c.released) << c.why;
    EXPECT_EQ(context.pc.dos.open_handles(), c.released ? 0U : 1U) << c.why;
    if (c.released) {
      expect_console_prints_next(context, c.why);
    }
  }
}

// Of the first block of 512 bytes DOS takes 100, exactly one line with its CR LF. The rest of the
// buffer is not written later.
TEST(WriteLine, AShortWriteKeepsWhatDosTook) {
  SimContext context;
  context.pc.dos.add_fault({.function = DosFunction::write,
                            .nth = 2,
                            .kind = Fault::Kind::short_write,
                            .bytes_taken = 100});
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  EXPECT_EQ(raised_by([&] {
              for (int i = 0; i < 20; ++i) {
                write_line(*context.run, 2, std::string(98, 'x'));
              }
            }),
            61);
  EXPECT_EQ(context.pc.files.read_file(odd_path), std::string(98, 'x') + "\r\n");
}

TEST(WriteLine, ARefusedCloseReleasesTheFile) {
  SimContext context;
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  // Added after the open, because opening for output closes a handle too and the fault would
  // strike there.
  context.pc.dos.add_fault({.function = DosFunction::close, .error = 6});
  EXPECT_EQ(raised_by([&] { close_all(*context.run); }), 75);
  EXPECT_TRUE(context.run->files.empty());
  // Must not raise again: the refused file has left the table, so there is nothing more to close.
  close_all(*context.run);
}

// The critical-error handler finishes the close through the hook that start-up fills.
TEST(WriteLine, ACriticalErrorInTheCloseReleasesTheFile) {
  SimContext context;
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  context.pc.dos.add_fault({.function = DosFunction::close,
                            .kind = Fault::Kind::critical,
                            .critical = {2, 12, FailedDevice::disk, 0}});
  EXPECT_EQ(raised_by([&] { close_all(*context.run); }), 57);
  EXPECT_TRUE(context.run->files.empty());
  EXPECT_EQ(context.pc.dos.open_handles(), 0U);
}

// The line is still buffered, so its write happens inside close_all, where the second write, after
// the cut, is refused. The raise leaves close_all before it gets to EVEN.TXT, and a second call is
// needed to close that one.
TEST(WriteLine, AWriteErrorWhileClosingReleasesTheFile) {
  SimContext context;
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  context.run->files.open_file("EVEN.TXT", 3, -1, FileMode::output);
  write_line(*context.run, 2, "x");
  context.pc.dos.add_fault({.function = DosFunction::write, .nth = 2, .error = 5});
  EXPECT_EQ(raised_by([&] { close_all(*context.run); }), 75);
  EXPECT_EQ(context.run->files.size(), 1U) << "the files after it stay open";
  close_all(*context.run);
  EXPECT_EQ(context.pc.dos.open_handles(), 0U);
}

// Closing may be repeated without harm: with an empty table close_all makes no DOS call, and
// finish_interrupted_close does nothing unless a close was interrupted.
TEST(CloseAll, WithNothingOpenAndTwiceInARow) {
  SimContext context;
  close_all(*context.run);
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  close_all(*context.run);
  const auto calls = context.pc.dos.calls().size();
  close_all(*context.run);
  EXPECT_EQ(context.pc.dos.calls().size(), calls);
  finish_interrupted_close(*context.run);
  EXPECT_EQ(context.pc.dos.calls().size(), calls) << "nothing recorded, nothing done";
}

TEST(CloseAll, ClosesInOrderOfOpening) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "x");
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  context.run->files.open_file("EVEN.TXT", 3, -1, FileMode::output);
  // File 2 is opened after file 3, so closing by file number would give a different order.
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  std::vector<DosHandle> opened;
  for (const auto& file : context.run->files) {
    opened.push_back(file->handle);
  }
  // Opening the two output files has already made close calls. They are counted here and skipped
  // below.
  const auto before = context.pc.dos.calls_of(DosFunction::close).size();
  close_all(*context.run);
  std::vector<DosHandle> closed;
  const auto closes = context.pc.dos.calls_of(DosFunction::close);
  for (auto i = before; i < closes.size(); ++i) {
    closed.push_back(closes[i].handle);
  }
  EXPECT_EQ(closed, opened);
}

// The main procedure's shape: the document and both page files open, EVEN.TXT holding a
// line, then ODD.TXT written until the disk is full.
TEST(WriteLine, DiskFullWhileWritingThenClosingTheRest) {
  // Writes are counted over both files: 1 is the cut of ODD.TXT, 2 its first block, 3 the cut of
  // EVEN.TXT and 4 its buffered line. The faults at 2 and 4 thus strike once in the main procedure
  // and once while the run finishes.
  SimRun run;
  run.pc.dos.redirect_output();
  run.pc.files.write_file("C:\\DOCS\\DOC.TXT", "document\r\n");
  run.pc.dos.add_fault({.function = DosFunction::write,
                        .nth = 2,
                        .name = std::nullopt,
                        .kind = Fault::Kind::short_write,
                        .bytes_taken = 200});
  run.pc.dos.add_fault({.function = DosFunction::write,
                        .nth = 4,
                        .kind = Fault::Kind::short_write,
                        .bytes_taken = 2});
  const int status = run.run([](RunContext& context) {
    context.files.open_file("DOC.TXT", 1, -1, FileMode::input);
    context.files.open_file("ODD.TXT", 2, -1, FileMode::output);
    context.files.open_file("EVEN.TXT", 3, -1, FileMode::output);
    write_line(context, 3, "even");
    context.state.location_offset = 0x0505;
    for (int i = 0; i < 20; ++i) {
      write_line(context, 2, std::string(98, 'o'));
    }
  });
  EXPECT_EQ(status, 61);
  // Two full reports, one for each failure, with the same offset because nothing sets it again
  // after the loop began.
  EXPECT_EQ(run.output(), "\r\n" + report_line("Disk full", 0x0505) + "\r\n" + "\r\n" +
                              report_line("Disk full", 0x0505) + "\r\n");
  const std::string line = std::string(98, 'o') + "\r\n";
  // The 200 bytes DOS took are two lines of 100. EVEN.TXT keeps the 2 bytes of its own short
  // write.
  EXPECT_EQ(run.pc.files.read_file(odd_path), line + line);
  EXPECT_EQ(run.pc.files.read_file("C:\\DOCS\\EVEN.TXT"), "ev");
  EXPECT_EQ(run.pc.dos.open_handles(), 0U);
  EXPECT_TRUE(run.pc.dos.all_faults_fired());
}

} // namespace
} // namespace varlosk
