/*
 * Runs small main procedures on a simulated PC from start-up to the end of the run and checks what
 * is left behind: exit status, screen or redirected output, keys read, DOS calls, file contents
 * and open handles. A test first sets the DOS version, redirection, keys and faults, since the run
 * meets them as it goes; then it starts the run and examines the same simulated PC. An error
 * raised in the procedure passes through the report, the closing of the files and the key prompt,
 * and its number becomes the exit status unless something later in that path replaces it.
 */
#include "runtime/closing.h"
#include "runtime/input_file.h"
#include "runtime/message_table.h"
#include "runtime/open_file.h"
#include "runtime/output_file.h"
#include "runtime/program.h"
#include "runtime/run_error.h"
#include "support/sim_run.h"

#include <gtest/gtest.h>

namespace varlosk {
namespace {

using sim::DosFunction;
using sim::Fault;
using testing::report_line;
using testing::SimRun;

// A main procedure that marks call site `offset` and raises `code` there.
MainProcedure raising(std::uint16_t code, std::uint16_t offset = 0x0042) {
  // Captures by value, because the procedure runs after this function has returned and its
  // parameters are gone.
  return [=](RunContext& run) {
    // Must come before the raise: the report prints this offset as the second half of its address,
    // so 0x0042 appears as ":0042".
    run.state.location_offset = offset;
    raise_error(code);
  };
}

// Output is redirected so that the report can be compared as one string, line breaks included. The
// break in front ends whatever line the program had begun. The two spaces before "at" belong to
// the format.
TEST(Report, NumberedErrorByteForByte) {
  SimRun run;
  run.pc.dos.redirect_output();
  EXPECT_EQ(run.run(raising(error::file_not_found)), 53);
  EXPECT_EQ(run.output(), "\r\nFile not found in module RUNTEST  at address 1A2B:0042\r\n");
}

// Codes 1 and 99 have no text of their own and fall back to that of 255. The fallback touches the
// text alone: the exit status is still the raised code, so 99 ends the run with 99.
TEST(Report, EveryMessageText) {
  const std::pair<std::uint16_t, const char*> texts[] = {
      {5, "Illegal function call"},    {7, "Out of memory"},           {14, "Out of string space"},
      {24, "Device timeout"},          {25, "Device fault"},           {27, "Out of paper"},
      {52, "Bad file name or number"}, {53, "File not found"},         {54, "Bad file mode"},
      {55, "File already open"},       {57, "Device I/O error"},       {61, "Disk full"},
      {62, "Input past end of file"},  {64, "Bad file name"},          {67, "Too many files"},
      {68, "Device unavailable"},      {70, "Permission denied"},      {71, "Disk not ready"},
      {72, "Disk-media error"},        {75, "Path/File access error"}, {76, "Path not found"},
      {255, "Unprintable error"},      {1, "Unprintable error"},       {99, "Unprintable error"},
  };
  // A new simulated PC for each code, so that the captured output holds a single report.
  for (const auto& [code, text] : texts) {
    SimRun run;
    run.pc.dos.redirect_output();
    EXPECT_EQ(run.run(raising(code, 0x0ABC)), code);
    EXPECT_EQ(run.output(), "\r\n" + report_line(text, 0x0ABC) + "\r\n") << code;
  }
  EXPECT_EQ(message_text(message_id::hit_any_key), "Hit any key to return to system");
  // Error texts are looked up under 0x1000 plus the error number. A number without a text gives an
  // empty result here, not "Unprintable error"; that fallback belongs to the report.
  EXPECT_FALSE(message_text(0x1000 + 99).has_value());
}

TEST(Report, LocationKeepsLeadingZerosInUpperCaseHex) {
  SimRun run;
  run.pc.dos.redirect_output();
  // Calls start_program directly to choose the segment, 0x0B0A, itself. Both halves of the address
  // have zeros that a plain hex conversion would drop: without padding the report would read
  // B0A:F0. The module name is passed with its trailing blank, which gives the first of the two
  // spaces before "at".
  run.status = start_program(run.pc.dos, run.pc.screen, "RUNTEST ", raising(62, 0x00F0), 0x0B0A);
  EXPECT_EQ(run.output(), "\r\nInput past end of file in module RUNTEST  at address 0B0A:00F0\r\n");
}

// The minor number counts in hundredths, so {2, 9} is 2.09 and just below the limit. The refusal
// comes before the vectors are taken over and before the main procedure is entered, so there is
// nothing to put back.
TEST(StartUp, DosTwoBelowTenIsTheStartUpFailureAlone) {
  SimRun run;
  run.pc.dos.set_version({2, 9});
  bool entered = false;
  EXPECT_EQ(run.run([&](RunContext&) { entered = true; }), startup_failure_status);
  EXPECT_FALSE(entered);
  EXPECT_FALSE(run.pc.dos.vectors_taken_over());
  // The leading line break moves the text from row 0 to row 1. The 27th character compared is the
  // blank after the message.
  EXPECT_EQ(run.pc.screen.row_text(1).substr(0, 27), "Requires DOS 2.10 or later ");
  EXPECT_EQ(run.pc.dos.keys_read(), 0) << "no key prompt";
  // Row 3 is where the key prompt would stand after a message on row 1: one empty row, then the
  // prompt.
  EXPECT_EQ(run.pc.screen.row_text(3), std::string(80, ' '));
}

// With output redirected, the same message goes to the output between two line breaks instead of
// to the screen.
TEST(StartUp, DosTwoBelowTenRedirected) {
  SimRun run;
  run.pc.dos.set_version({2, 0});
  run.pc.dos.redirect_output();
  run.run([](RunContext&) {});
  EXPECT_EQ(run.output(), "\r\nRequires DOS 2.10 or later\r\n");
}

// Below DOS 2 the run ends with the same status as for 2.09 but without the message. The count of
// calls shows that nothing follows the version query, not even an attempt to write.
TEST(StartUp, BelowTwoEndsWithoutAWord) {
  SimRun run;
  run.pc.dos.set_version({1, 10});
  run.pc.dos.redirect_output();
  EXPECT_EQ(run.run([](RunContext&) { ADD_FAILURE() << "entered"; }), startup_failure_status);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.pc.dos.calls().size(), 1U) << "only the version call";
}

// 2.10 is the lowest version that is let in. During the run the interrupt vectors are the
// runtime's and the Ctrl-C state is off; a normal end has to restore both.
TEST(StartUp, TwoPointTenRunsAndEveryEndPutsTheStateBack) {
  SimRun run;
  run.pc.dos.set_version({2, 10});
  bool saw_taken_over = false;
  EXPECT_EQ(run.run([&](RunContext& context) {
    // Sampled inside the procedure, because both are already put back when run() returns.
    saw_taken_over = run.pc.dos.vectors_taken_over() && !run.pc.dos.ctrl_c_state();
    end_program(context);
  }),
            0);
  EXPECT_TRUE(saw_taken_over);
  EXPECT_FALSE(run.pc.dos.vectors_taken_over());
  EXPECT_TRUE(run.pc.dos.ctrl_c_state());
}

// The screen is filled with a visible character first, so that even a blank or a line break
// written at the end of the run would show in the top row.
TEST(NormalEnd, WritesNothingAndWaitsForNothing) {
  SimRun run;
  run.pc.screen.fill('~');
  EXPECT_EQ(run.run([](RunContext& context) { end_program(context); }), 0);
  EXPECT_EQ(run.pc.dos.keys_read(), 0);
  EXPECT_EQ(run.pc.screen.row_text(0), std::string(80, '~'));
}

struct PromptCase {
  bool output_redirected;
  bool input_redirected;
  bool prompts;
};

TEST(KeyPrompt, OnlyWhenInputAndOutputAreBothTheConsole) {
  // The four combinations of the two redirections. Redirecting either side is enough to suppress
  // the prompt.
  const PromptCase cases[] = {
      {false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
  for (const auto& c : cases) {
    SimRun run;
    if (c.output_redirected) {
      run.pc.dos.redirect_output();
    }
    if (c.input_redirected) {
      run.pc.dos.redirect_input();
    }
    // The key is supplied in each case, also where no prompt is expected. A count of 0 then means
    // that the run never asked, not that no key was there.
    run.pc.dos.type_after_prompt("k");
    EXPECT_EQ(run.run(raising(62)), 62);
    EXPECT_EQ(run.pc.dos.keys_read(), c.prompts ? 1 : 0)
        << c.output_redirected << c.input_redirected;
  }
}

// From row 3 the line break puts the report on row 4; row 5 stays empty and the prompt stands on
// row 6. The text typed ahead must not answer the prompt, or the report could vanish before it was
// seen.
TEST(KeyPrompt, ReportEmptyRowPromptAndKeysTypedBeforeAreDiscarded) {
  SimRun run;
  run.pc.screen.set_cursor({3, 0});
  run.pc.dos.type_ahead("typed during the run");
  run.pc.dos.type_after_prompt("x");
  run.run(raising(62, 0x0123));
  const std::string report = report_line("Input past end of file", 0x0123);
  EXPECT_EQ(run.pc.screen.row_text(4).substr(0, report.size() + 1), report + " ");
  EXPECT_EQ(run.pc.screen.row_text(5), std::string(80, ' '));
  EXPECT_EQ(run.pc.screen.row_text(6).substr(0, 32), "Hit any key to return to system ");
  // One key, the one typed after the prompt. The characters typed ahead are flushed and do not
  // count as read.
  EXPECT_EQ(run.pc.dos.keys_read(), 1);
  EXPECT_EQ(run.pc.screen.cursor(), (CellPosition{7, 0})) << "after the key: the next line";
  // The prompt makes one pause call before it takes the key.
  const auto pauses = run.pc.dos.calls_of(DosFunction::pause);
  EXPECT_EQ(pauses.size(), 1U);
}

// Rows count from 0, so on the 25-row screens used here 24 is the bottom row. The two tests that
// share this type expect different prompt rows for the same start, because one of them goes on to
// a further line break.
struct PromptPlaceCase {
  const char* what;
  std::uint8_t columns;
  std::uint8_t start_row;
  std::uint8_t prompt_row; // where the prompt stands once the key is in
};

// The console has printed a dot when the error comes. Wherever the teletype's wraps and
// scrolls took the report and the prompt, the cursor ends at the start of the row right
// below the prompt, so that nothing written after the run covers it.
TEST(KeyPrompt, AfterTheKeyTheCursorStandsRightBelowThePrompt) {
  // From row 0 the dot is on row 0, the report on row 1, an empty row 2 and the prompt on row 3.
  // At 40 columns the 62-character report fills rows 1 and 2, which moves the prompt to 4. From
  // the bottom row the prompt is written on row 24, and the line break after the key scrolls it up
  // to 23.
  const PromptPlaceCase cases[] = {
      {"80 columns from the top", 80, 0, 3},
      {"80 columns from the bottom row: every line break scrolls", 80, 24, 23},
      {"40 columns from the top: the report takes two rows", 40, 0, 4},
      {"40 columns from the bottom row", 40, 24, 23},
      {"132 columns from the bottom row", 132, 24, 23},
  };
  for (const PromptPlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    SimRun run{sim::SimPc(c.columns, 25), {}};
    run.pc.screen.set_cursor({c.start_row, 0});
    run.pc.dos.type_after_prompt("k");
    EXPECT_EQ(run.run([](RunContext& context) {
      // The dot leaves the console in the middle of a line, so the report's leading line break has
      // a line to end.
      context.console.print_item(".");
      raise_error(62);
    }),
              62);
    EXPECT_EQ(run.pc.screen.row_text(c.prompt_row).substr(0, 31),
              "Hit any key to return to system");
    EXPECT_EQ(run.pc.screen.cursor(),
              (CellPosition{static_cast<std::uint8_t>(c.prompt_row + 1), 0}));
    EXPECT_TRUE(run.pc.screen.cursor_visible());
  }
}

// Ended from outside while the prompt waits for its key, the console finishes where the
// teletype left the cursor: after the prompt, so that the shell's next output cannot cover
// it.
TEST(KeyPrompt, AnEndFromOutsideInTheWaitLeavesTheCursorAfterThePrompt) {
  // No key arrives, so the line break after it is never made. Started from the bottom row, the
  // prompt therefore stays on row 24 instead of scrolling to 23.
  const PromptPlaceCase cases[] = {
      {"80 columns from the top", 80, 0, 3},
      {"80 columns from the bottom row: the prompt is on it", 80, 24, 24},
      {"40 columns from the top: the report takes two rows", 40, 0, 4},
  };
  for (const PromptPlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    SimRun run{sim::SimPc(c.columns, 25), {}};
    run.pc.screen.set_cursor({c.start_row, 0});
    // The fault strikes in the call that flushes the keyboard and waits, when the prompt is
    // already on the screen.
    run.pc.dos.add_fault(
        {.function = DosFunction::flush_keyboard_and_read, .kind = Fault::Kind::end_from_outside});
    EXPECT_EQ(run.run([](RunContext& context) {
      context.console.print_item(".");
      raise_error(62);
    }),
              ended_from_outside_status);
    EXPECT_EQ(run.pc.screen.row_text(c.prompt_row).substr(0, 31),
              "Hit any key to return to system");
    // The prompt text is 31 characters long and fills columns 0 to 30, so column 31 is the cell
    // right after it.
    EXPECT_EQ(run.pc.screen.cursor(), (CellPosition{c.prompt_row, 31}));
    EXPECT_TRUE(run.pc.screen.cursor_visible());
  }
}

// Opens ODD.TXT as file 2 and writes a line, then raises `code` at call site 0x0077.
MainProcedure writing_then_raising(std::uint16_t code) {
  return [=](RunContext& run) {
    run.files.open_file("ODD.TXT", 2, -1, FileMode::output);
    // The six bytes "kept" CR LF are far less than a block and stay in the file's buffer. They
    // reach DOS when the file is closed after the raise, which is how a write fault comes to
    // strike during the finishing.
    write_line(run, 2, "kept");
    run.state.location_offset = 0x0077;
    raise_error(code);
  };
}

// Error 62 is reported first; closing ODD.TXT then writes its buffer, DOS takes 3 of the 6 bytes
// and the disk is full. The later error gives the exit status, 61 and not 62. Both reports show
// offset 0x0077, since closing does not change the location.
TEST(Finishing, ErrorWhileClosingGivesASecondReportWithTheSameLocation) {
  SimRun run;
  run.pc.dos.type_after_prompt("k");
  run.pc.dos.add_fault({.function = DosFunction::write,
                        .nth = 2, // the first is the cut
                        .kind = Fault::Kind::short_write,
                        .bytes_taken = 3});
  EXPECT_EQ(run.run(writing_then_raising(62)), 61);
  const std::string first = report_line("Input past end of file", 0x77);
  const std::string second = report_line("Disk full", 0x77);
  EXPECT_EQ(run.pc.screen.row_text(1).substr(0, first.size()), first);
  EXPECT_EQ(run.pc.screen.row_text(2), std::string(80, ' '));
  // Each report begins with a line break of its own, so the second stands on row 3 with row 2
  // empty, and the prompt follows on row 5.
  EXPECT_EQ(run.pc.screen.row_text(3).substr(0, second.size()), second);
  EXPECT_EQ(run.pc.screen.row_text(4), std::string(80, ' '));
  EXPECT_EQ(run.pc.screen.row_text(5).substr(0, 31), "Hit any key to return to system");
  EXPECT_EQ(run.pc.dos.keys_read(), 1) << "one prompt, after the last report";
  // The bytes DOS accepted stay in the file, and its handle is released although the write failed.
  EXPECT_EQ(run.pc.files.read_file("C:\\DOCS\\ODD.TXT"), "kep");
  EXPECT_EQ(run.pc.dos.open_handles(), 0U);
}

// The files are written out before the wait, so that a user who leaves the prompt standing already
// has them complete on disk.
TEST(Finishing, FilesAreClosedBeforeThePrompt) {
  SimRun run;
  run.pc.dos.type_after_prompt("k");
  run.run(writing_then_raising(62));
  const auto& calls = run.pc.dos.calls();
  std::size_t close_at = 0;
  std::size_t prompt_at = 0;
  // Keeps the last index of each call. Opening a file for output already closes a handle once, so
  // the first close in the list would prove nothing.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].function == DosFunction::close) {
      close_at = i;
    }
    if (calls[i].function == DosFunction::flush_keyboard_and_read) {
      prompt_at = i;
    }
  }
  // If no prompt was recorded, prompt_at is still 0 and the comparison fails, so a missing prompt
  // cannot pass.
  EXPECT_LT(close_at, prompt_at);
  EXPECT_EQ(run.pc.files.read_file("C:\\DOCS\\ODD.TXT"), "kept\r\n");
}

// Ended from outside (SIGTERM or SIGHUP on a host): the run finishes as after a fatal
// error, without a report and without the key prompt, its files written out and closed.
struct OutsideEndCase {
  const char* when;
  sim::Fault fault;
  // The report that stands before the end, if any.
  const char* report;
};

// Opens DOC.TXT, a one-line document, as file 1 and ODD.TXT as file 2, writes a line to
// ODD.TXT, then reads the document past its end (error 62) at call site 0x0077.
void writing_then_reading_past_the_end(RunContext& run) {
  run.files.open_file("DOC.TXT", 1, -1, FileMode::input);
  run.files.open_file("ODD.TXT", 2, -1, FileMode::output);
  write_line(run, 2, "kept");
  // Set before the reads, and still in force while the files are closed, so an error from either
  // shows 0x0077. The first read takes the single line of the document; the second finds the end
  // and raises.
  run.state.location_offset = 0x0077;
  (void)read_line(run, 1);
  (void)read_line(run, 1);
}

// The end strikes at three points: before there is an error, in the pause after the prompt is
// shown, and in the wait for the key. A report already on the screen stays there, and the exit
// status is that of the outside end, not 62.
TEST(EndFromOutside, FinishesWithoutReportOrPromptAndClosesEveryFile) {
  const auto end_in = [](DosFunction function) {
    return Fault{.function = function, .kind = Fault::Kind::end_from_outside};
  };
  const OutsideEndCase cases[] = {
      {"while the document is read", end_in(DosFunction::read), nullptr},
      {"in the key prompt's pause", end_in(DosFunction::pause), "Input past end of file"},
      {"waiting for the key", end_in(DosFunction::flush_keyboard_and_read),
       "Input past end of file"},
  };
  for (const OutsideEndCase& c : cases) {
    SCOPED_TRACE(c.when);
    SimRun run;
    run.pc.files.write_file("C:\\DOCS\\DOC.TXT", "one\r\n");
    // Longer than the line the run writes, so leftover bytes would show if the file were not cut
    // before the write.
    run.pc.files.write_file("C:\\DOCS\\ODD.TXT", "an earlier run's pages");
    // A key is ready, so a count of 0 keys shows that the run stopped asking, not that it had
    // nothing to read.
    run.pc.dos.type_after_prompt("k");
    run.pc.dos.add_fault(c.fault);
    EXPECT_EQ(run.run(writing_then_reading_past_the_end), ended_from_outside_status);
    // Guards against a case that passes because its call was never made and the fault never
    // struck.
    EXPECT_TRUE(run.pc.dos.all_faults_fired());
    const std::string first_row = run.pc.screen.row_text(1);
    if (c.report != nullptr) {
      const std::string report = report_line(c.report, 0x77);
      EXPECT_EQ(first_row.substr(0, report.size()), report);
      // Expected for the pause as well as for the wait: the prompt is written before the pause
      // begins.
      EXPECT_EQ(run.pc.screen.row_text(3).substr(0, 31), "Hit any key to return to system");
    } else {
      EXPECT_EQ(first_row, std::string(80, ' ')) << "no report";
    }
    EXPECT_EQ(run.pc.dos.keys_read(), 0) << "no key answers the prompt";
    EXPECT_EQ(run.pc.files.read_file("C:\\DOCS\\ODD.TXT"), "kept\r\n")
        << "the line written, nothing of the earlier run";
    EXPECT_EQ(run.pc.dos.open_handles(), 0U);
    EXPECT_FALSE(run.pc.dos.vectors_taken_over());
    EXPECT_TRUE(run.pc.screen.cursor_visible());
  }
}

// A page file that cannot be written out while an end from outside finishes the run is
// reported, but no key prompt follows.
TEST(EndFromOutside, AnErrorWhileFinishingIsReportedWithoutAPrompt) {
  SimRun run;
  run.pc.files.write_file("C:\\DOCS\\DOC.TXT", "one\r\n");
  run.pc.dos.type_after_prompt("k");
  // Two faults in sequence: the first ends the run while the document is read, the second strikes
  // when closing ODD.TXT writes its buffered line.
  run.pc.dos.add_fault({.function = DosFunction::read, .kind = Fault::Kind::end_from_outside});
  run.pc.dos.add_fault({.function = DosFunction::write,
                        .nth = 2, // the first is the cut
                        .kind = Fault::Kind::short_write,
                        .bytes_taken = 3});
  // The disk-full error is reported but does not replace the status, unlike an error while closing
  // after a fatal error, which does.
  EXPECT_EQ(run.run(writing_then_reading_past_the_end), ended_from_outside_status);
  const std::string report = report_line("Disk full", 0x77);
  EXPECT_EQ(run.pc.screen.row_text(1).substr(0, report.size()), report);
  EXPECT_EQ(run.pc.screen.row_text(3), std::string(80, ' ')) << "no key prompt";
  EXPECT_EQ(run.pc.dos.keys_read(), 0);
  EXPECT_EQ(run.pc.files.read_file("C:\\DOCS\\ODD.TXT"), "kep");
  EXPECT_EQ(run.pc.dos.open_handles(), 0U);
}

// What a critical error delivers, and the run-time error it must become: code and device come from
// the failing driver, extended is what DOS answers when asked for more detail.
struct CriticalCase {
  std::uint8_t code;
  FailedDevice device;
  std::uint16_t extended;
  std::uint16_t error;
  const char* why;
};

TEST(CriticalError, EveryRowOfTheTable) {
  const auto disk = FailedDevice::disk;
  const auto character = FailedDevice::character_device;
  // The extended error is considered before code and device: code 2 on a disk is 71 by itself but
  // 70 with 0x20 or 0x21. After that the device decides, since the same code 2 is 24 on a
  // character device.
  const CriticalCase cases[] = {
      {2, disk, 0x20, 70, "a sharing violation comes first"},
      {2, disk, 0x21, 70, "so does a lock violation"},
      {0, disk, 0, 70, "write-protected"},
      {1, character, 0, 68, "unknown unit"},
      {9, character, 0, 27, "out of paper"},
      {10, disk, 0, 25, "write fault"},
      {2, character, 0, 24, "a character device not ready"},
      {3, character, 0, 57, "any other code on a character device"},
      {12, character, 0, 57, "general failure on a character device"},
      {2, disk, 0, 71, "a drive not ready"},
      {7, disk, 0, 72, "unknown media"},
      {4, disk, 0, 57, "any other disk code"},
      {12, disk, 0, 57, "general failure on a disk"},
  };
  for (const auto& c : cases) {
    SimRun run;
    run.pc.dos.redirect_output();
    // The file exists, so the injected fault is the one reason for the open to fail.
    run.pc.files.write_file("C:\\DOCS\\DOC.TXT", "x");
    run.pc.dos.add_fault({.function = DosFunction::open,
                          .kind = Fault::Kind::critical,
                          .extended = c.extended,
                          .critical = {2, c.code, c.device, 0}});
    const int status = run.run([](RunContext& context) {
      context.state.location_offset = 0x0300;
      context.files.open_file("DOC.TXT", 1, -1, FileMode::input);
    });
    EXPECT_EQ(status, c.error) << c.why;
    EXPECT_EQ(run.output(), "\r\n" + report_line(*message_text(0x1000 + c.error), 0x0300) + "\r\n")
        << c.why;
    EXPECT_EQ(run.pc.dos.open_handles(), 0U);
  }
}

// The extended-error call came with DOS 3. The fault carries 0x20, which would turn the result
// into 70; getting 71 shows that the handler went by the driver's code 2 on a disk.
TEST(CriticalError, BeforeDosThreeNoExtendedErrorIsAsked) {
  SimRun run;
  run.pc.dos.set_version({2, 11});
  run.pc.dos.redirect_output();
  run.pc.dos.add_fault({.function = DosFunction::open,
                        .kind = Fault::Kind::critical,
                        .extended = 0x20,
                        .critical = {2, 2, FailedDevice::disk, 0}});
  EXPECT_EQ(run.run([](RunContext& context) {
    context.files.open_file("DOC.TXT", 1, -1, FileMode::input);
  }),
            71);
  EXPECT_TRUE(run.pc.dos.calls_of(DosFunction::extended_error).empty());
}

TEST(CriticalError, WriteProtectResetsTheDiskAndIgnoresAFailureDuringTheReset) {
  SimRun run;
  run.pc.dos.redirect_output();
  run.pc.dos.add_fault({.function = DosFunction::create,
                        .kind = Fault::Kind::critical,
                        .critical = {2, 0, FailedDevice::disk, 0}});
  // The reset made in answer to the write protection fails in the same way. The handler must let
  // this second critical error pass, or it would raise again inside its own handling.
  run.pc.dos.add_fault({.function = DosFunction::disk_reset,
                        .kind = Fault::Kind::critical,
                        .critical = {2, 0, FailedDevice::disk, 0}});
  EXPECT_EQ(run.run([](RunContext& context) {
    context.files.open_file("ODD.TXT", 2, -1, FileMode::output);
  }),
            70);
  EXPECT_TRUE(run.pc.dos.all_faults_fired());
  const auto resets = run.pc.dos.calls_of(DosFunction::disk_reset);
  ASSERT_EQ(resets.size(), 1U);
  EXPECT_TRUE(resets[0].critical) << "the reset met a critical error and was let through";
  EXPECT_FALSE(run.pc.files.exists("C:\\DOCS\\ODD.TXT"));
}

// The interrupted close leaves the handle open, so it must be closed again before error 57 is
// raised; otherwise the handle would leak.
TEST(CriticalError, InterruptedCloseIsFinishedBeforeTheRaise) {
  SimRun run;
  run.pc.dos.redirect_output();
  run.pc.dos.add_fault({.function = DosFunction::close,
                        .nth = 2, // the first closes the handle of the create
                        .kind = Fault::Kind::critical,
                        .critical = {2, 12, FailedDevice::disk, 0}});
  EXPECT_EQ(run.run([](RunContext& context) {
    context.files.open_file("ODD.TXT", 2, -1, FileMode::output);
    write_line(context, 2, "line");
    // Writes the buffered line out before it closes, so the text is complete in the file although
    // the close itself is interrupted.
    close_all(context);
    ADD_FAILURE() << "close_all returned";
  }),
            57);
  // The create's bare handle, then the interrupted close and the hook's close of it.
  const auto closes = run.pc.dos.calls_of(DosFunction::close);
  // Stops the test here if the count is wrong, because the lines below index into the list.
  ASSERT_EQ(closes.size(), 3U);
  EXPECT_TRUE(closes[1].critical);
  EXPECT_EQ(closes[2].handle, closes[1].handle);
  EXPECT_TRUE(closes[2].answer.ok());
  EXPECT_EQ(run.pc.dos.open_handles(), 0U);
  EXPECT_EQ(run.pc.files.read_file("C:\\DOCS\\ODD.TXT"), "line\r\n");
}

// Without nth the fault strikes the first close, the one that belongs to creating the file. The
// open then fails with 71 for code 2 on a disk. The handle is still closed a second time, and the
// empty file stays on the disk because its creation had succeeded.
TEST(CriticalError, InterruptedCloseOfTheCreatedHandle) {
  SimRun run;
  run.pc.dos.redirect_output();
  run.pc.dos.add_fault({.function = DosFunction::close,
                        .kind = Fault::Kind::critical,
                        .critical = {2, 2, FailedDevice::disk, 0}});
  EXPECT_EQ(run.run([](RunContext& context) {
    context.files.open_file("ODD.TXT", 2, -1, FileMode::output);
  }),
            71);
  const auto closes = run.pc.dos.calls_of(DosFunction::close);
  ASSERT_EQ(closes.size(), 2U);
  EXPECT_EQ(closes[1].handle, closes[0].handle);
  EXPECT_EQ(run.pc.dos.open_handles(), 0U);
  EXPECT_TRUE(run.pc.files.exists("C:\\DOCS\\ODD.TXT"));
}

} // namespace
} // namespace varlosk
