/*
 * Opens files by number on a simulated PC and checks two outcomes of open_file: the error number
 * it raises and the calls that reach the simulated DOS. A test builds a SimContext, prepares its
 * disk, directory, DOS version or faults, and runs open_file inside raised_by, which gives 0 when
 * nothing was raised. The DOS call log then tells whether a name was refused before DOS was asked
 * or by DOS itself. The table context.run->files must come out of a failed open unchanged, with no
 * handle left over.
 */
#include "runtime/open_file.h"
#include "runtime/output_file.h"
#include "runtime/resolve_name.h"
#include "support/sim_context.h"

#include <gtest/gtest.h>

#include <string>

namespace varlosk {
namespace {

using sim::DosFunction;
using sim::Fault;
using testing::raised_by;
using testing::SimContext;

struct Opened {
  std::string dos_name; // the name of the first DOS open, "" when DOS was not asked
  std::uint16_t error;  // 0 when the file is open
};

// Opens `name` as the document from the current directory `directory`.
Opened open_document(const std::string& name, const std::string& directory = "DOCS") {
  // A new PC for each call, so that no open file or logged call carries over from one name to the
  // next. \A\B is made each time because some rows use it as the current directory.
  SimContext context;
  context.pc.files.make_directory("C:\\A\\B");
  context.pc.files.set_current_directory('C', directory);
  // Number 1 and record length -1 pass their own checks, which leaves the name as the cause of an
  // error.
  const std::uint16_t error =
      raised_by([&] { context.run->files.open_file(name, 1, -1, FileMode::input); });
  // The log outlives the failed open, so the name DOS was given can be read even when open_file
  // raised an error. When there was no open, front() would have nothing to return, hence the test
  // for empty.
  const auto opens = context.pc.dos.calls_of(DosFunction::open);
  return {opens.empty() ? "" : opens.front().name, error};
}

struct NameCase {
  std::string name;
  std::string dos_name;
  std::uint16_t error;
  const char* why;
  // Stands last and has a default, so a row names a directory just when its result depends on one.
  std::string directory = "DOCS";
};

// None of these files exists, so 53 is the good outcome for a name: it was accepted, made
// canonical and handed to DOS, which found no file. 76 with a name beside it means DOS was asked
// and found no path. 64, and 68 for a drive typed without a path, come before DOS and leave
// dos_name empty.
TEST(OpenFile, NamesAsTypedAndWhatDosReceives) {
  // LONGFILENAME shows the cut: eight characters make LONGFILE, the next three make the extension
  // NAM, and the last E is dropped. The 300 X's end as 8 + 3 characters in the same way, so the
  // length limit applies to what is kept and not to what was typed.
  const NameCase cases[] = {
      {"report.txt", "C:\\DOCS\\REPORT.TXT", 53, "relative: the current directory"},
      {"C:report.txt", "C:\\DOCS\\REPORT.TXT", 53, "a drive without a path"},
      {"\\report.txt", "C:\\REPORT.TXT", 53, "absolute"},
      {"/report.txt", "C:/REPORT.TXT", 53, "the separator stays as typed"},
      {"..\\X.TXT", "C:\\A\\X.TXT", 53, "up from \\A\\B", "A\\B"},
      {".\\X.TXT", "C:\\A\\B\\X.TXT", 53, "here, from \\A\\B", "A\\B"},
      {"\\..\\X", "", 64, "above the root"},
      {"..\\..\\..\\X", "", 64, "above the root from \\A\\B", "A\\B"},
      {"\\A\\B\\..", "C:\\A\\", 76, "a last .. keeps its separator"},
      {"\\A\\.", "C:\\A\\", 76, "a last . keeps its separator"},
      {"Q:X.TXT", "", 68, "no drive Q"},
      {"Q:\\X.TXT", "Q:\\X.TXT", 76, "handed to DOS, which finds no path"},
      {"LONGFILENAME", "C:\\DOCS\\LONGFILE.NAM", 53, "the ninth character begins the extension"},
      {"LONGFILEN", "C:\\DOCS\\LONGFILE.N", 53, "nine characters"},
      {"LONGFILE", "C:\\DOCS\\LONGFILE", 53, "eight characters"},
      {"LONGFILENAME.TXT", "", 64, "then the later dot is a second one"},
      {"A.TEXT", "C:\\DOCS\\A.TEX", 53, "an extension of three"},
      {"ODD.TXTX", "C:\\DOCS\\ODD.TXT", 53, "ODD.TXTX is ODD.TXT"},
      {"A.B.C", "", 64, "a second dot"},
      {".PROFILE", "", 64, "no name begins with a dot"},
      {"...", "", 64, "three dots"},
      {"..X", "", 64, "a name after two dots"},
      {"*.TXT", "", 64, "a wildcard in the last component"},
      {"DOC?.TXT", "", 64, "a wildcard in the last component"},
      {"D*\\X.TXT", "C:\\DOCS\\D*\\X.TXT", 76, "a wildcard in a directory goes to DOS"},
      {"MY DOC.TXT", "C:\\DOCS\\MY DOC.TXT", 53, "a blank is an ordinary character"},
      {"ABCD:X", "", 64, "no such device: the colon is forbidden"},
      {"KYBD", "C:\\DOCS\\KYBD", 53, "a device name needs its colon"},
      {"\xe9t\xe9.txt", "C:\\DOCS\\\xe9T\xe9.TXT", 53, "bytes over 127 are not upper-cased"},
      {"C:", "C:\\DOCS\\", 76, "the current directory itself"},
      {std::string(300, 'X'), "C:\\DOCS\\XXXXXXXX.XXX", 53, "dropped characters add nothing"},
  };
  // Both results are compared for each row, since the same error number can come from DOS or from
  // the check of the name; the empty or filled dos_name tells the two apart.
  for (const auto& c : cases) {
    const Opened opened = open_document(c.name, c.directory);
    EXPECT_EQ(opened.error, c.error) << c.name << ": " << c.why;
    EXPECT_EQ(opened.dos_name, c.dos_name) << c.name << ": " << c.why;
  }
}

TEST(OpenFile, CanonicalNameLimitIs128) {
  // "C:" and "\" + 8 + "\" make 13; components of 8 with separators fill the rest.
  std::string name = "\\";
  // Each pass adds a directory of 8 characters and its separator. The name grows as 1 + 9 x n and
  // the loop stops after 13 passes at 118 characters, or 120 with the drive that open_file puts in
  // front.
  while (name.size() + 2 + 9 <= 128) {
    name += "DDDDDDDD\\";
  }
  // 128 - 2 - 118 leaves 8 X's, which is also the longest component that gets no extension. The
  // canonical name is therefore exactly as long as the typed one plus its drive.
  name += std::string(128 - 2 - name.size(), 'X');
  ASSERT_EQ(name.size() + 2, 128U);
  // The directories do not exist, so 76 is the proof that DOS saw the name; a refusal for its
  // length would be 64.
  EXPECT_EQ(open_document(name).error, 76) << "128 characters reach DOS";
  EXPECT_EQ(open_document(name + "X").error, 64) << "129 do not";
  // A name far over the limit, built from components that are each valid, must end in the same
  // error as one that is just too long.
  std::string thousands;
  while (thousands.size() < 5000) {
    thousands += "A\\";
  }
  EXPECT_EQ(open_document(thousands).error, 64);
}

TEST(OpenFile, DeepCurrentDirectoryBeyond128) {
  SimContext context;
  std::string directory = "DOCS";
  // The directory grows by 7 characters a pass from 4 to 130, so with "C:\" in front it passes 128
  // before a file name is added.
  while (directory.size() < 130) {
    directory += "\\SUBDIR";
  }
  context.pc.files.make_directory("C:\\" + directory);
  context.pc.files.set_current_directory('C', directory);
  // Two typed characters are enough to be refused here, because the current directory that "C:"
  // stands for counts towards the limit.
  EXPECT_EQ(raised_by([&] { context.run->files.open_file("C:", 1, -1, FileMode::input); }), 64);
  EXPECT_TRUE(context.pc.dos.calls_of(DosFunction::open).empty());
}

TEST(OpenFile, EveryForbiddenCharacter) {
  std::string forbidden = "\"+,;<=>[]|";
  // Codes 1 to 31 join the ten punctuation characters. Zero is left out, and the wildcards have
  // their rows in the name table above.
  for (char c = 1; c < 32; ++c) {
    forbidden += c;
  }
  for (const char c : forbidden) {
    // The character stands between two letters, so it is neither a first character nor a last one
    // and its own value decides. The message prints it as a number because control characters
    // would not show.
    EXPECT_EQ(open_document(std::string("A") + c + "B").error, 64) << int(c);
  }
  EXPECT_EQ(open_document("AB:C").error, 64) << "a colon anywhere but second";
}

TEST(OpenFile, EveryByteValueEndsInAnOpenOrANumberedError) {
  for (int byte = 1; byte < 256; ++byte) {
    // The byte is tried as the whole name, inside a name that has an extension, and three times in
    // a row, since a dot, a separator or a colon means something different in each place.
    for (const std::string& name :
         {std::string(1, char(byte)), "X" + std::string(1, char(byte)) + ".T",
          std::string(3, char(byte))}) {
      const Opened opened = open_document(name);
      // No exact error is expected for each byte, just membership in this set. 0 is not in it, so
      // a name that unexpectedly opened something would fail the test too.
      EXPECT_TRUE(opened.error == 53 || opened.error == 64 || opened.error == 68 ||
                  opened.error == 75 || opened.error == 76)
          << byte << " gave " << opened.error;
      EXPECT_LE(opened.dos_name.size(), 128U);
    }
  }
}

struct DeviceCase {
  const char* name;
  std::uint16_t error;
};

// open_document asks for input, which the keyboard accepts and the screen, console and printer
// names refuse with 54. Case does not matter, and what follows the colon is neither used nor
// checked, not even control characters that a file name could not hold.
TEST(OpenFile, DeviceNames) {
  const DeviceCase cases[] = {
      {"kybd:", 0},  {"KYBD:ANYTHING", 0}, {"Kybd:\f\t\a", 0}, {"SCRN:", 54}, {"cons:", 54},
      {"LPT1:", 54}, {"lpt3:x", 54},       {"PIPE:", 68},      {"COM1:", 68}, {"com2:9600", 68},
  };
  for (const auto& c : cases) {
    const Opened opened = open_document(c.name);
    EXPECT_EQ(opened.error, c.error) << c.name;
    EXPECT_EQ(opened.dos_name, "") << c.name << ": a device is not opened through DOS";
  }
  // open_document discards its context, so the record is inspected in a new one. It keeps the
  // device name as typed, in lower case and without the closing NUL that the name of a disk file
  // carries.
  SimContext context;
  context.run->files.open_file("kybd:", 1, -1, FileMode::input);
  EXPECT_EQ(context.run->files.find(1)->device, DeviceKind::keyboard);
  EXPECT_EQ(context.run->files.find(1)->name_text, "kybd:");
}

struct DosAnswerCase {
  FileMode mode;
  DosVersion version;
  std::uint16_t answer;
  // The extended error that goes with the answer. The rows show it deciding the result just for
  // answer 5 under DOS 3.
  std::uint16_t extended;
  std::uint16_t error;
  const char* why;
};

// One DOS answer can give different errors by mode: no handle left is 53 for input and 67 for
// output. Answer 2 has no output row, because a missing output file leads on to the create step,
// which has its own test.
TEST(OpenFile, DosAnswersToTheOpen) {
  const DosVersion dos2{2, 11};
  const DosVersion dos3{3, 30};
  const auto in = FileMode::input;
  const auto out = FileMode::output;
  const DosAnswerCase cases[] = {
      {in, dos3, 3, 0, 76, "path not found"},
      {in, dos3, 5, 0x20, 70, "a sharing violation"},
      {in, dos3, 5, 0x21, 70, "a lock violation"},
      {in, dos3, 5, 0x05, 75, "access denied otherwise"},
      {in, dos2, 5, 0x20, 75, "DOS 2 has no extended error"},
      {in, dos3, 2, 0, 53, "file not found"},
      {in, dos3, 4, 0, 53, "no handle left"},
      {in, dos3, 15, 0, 53, "any other code"},
      {out, dos3, 3, 0, 76, "path not found"},
      {out, dos3, 5, 0x20, 70, "a sharing violation"},
      {out, dos3, 5, 0x21, 70, "a lock violation"},
      {out, dos3, 5, 0x05, 75, "access denied otherwise"},
      {out, dos2, 5, 0x21, 75, "DOS 2 has no extended error"},
      {out, dos3, 4, 0, 67, "no handle left"},
      {out, dos2, 12, 0, 67, "any other code"},
  };
  for (const auto& c : cases) {
    SimContext context({}, c.version);
    // The file is really there, so without the fault the open would succeed and the error must
    // come from the injected answer.
    context.pc.files.write_file("C:\\DOCS\\X.TXT", "x");
    context.pc.dos.add_fault(
        {.function = DosFunction::open, .error = c.answer, .extended = c.extended});
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("X.TXT", 2, -1, c.mode); }), c.error)
        << c.why;
    EXPECT_TRUE(context.run->files.empty());
    EXPECT_EQ(context.pc.dos.open_handles(), 0U);
  }
}

struct CreateCase {
  DosVersion version;
  Fault fault;
  std::uint16_t error;
  const char* why;
};

// ODD.TXT is not on the disk, so the first open fails by itself and open_file goes on to create
// the file. The faults then strike either the create or the open that follows it.
TEST(OpenFile, DosAnswersToTheCreateStep) {
  const DosVersion dos2{2, 11};
  const DosVersion dos3{3, 30};
  const auto create_fails = [](std::uint16_t answer, std::uint16_t extended = 0) {
    return Fault{.function = DosFunction::create, .error = answer, .extended = extended};
  };
  const auto reopen_fails = [](std::uint16_t answer, std::uint16_t extended = 0) {
    // The first open is the one that finds the file missing and must run undisturbed, so the fault
    // waits for the second.
    return Fault{.function = DosFunction::open, .nth = 2, .error = answer, .extended = extended};
  };
  const CreateCase cases[] = {
      {dos2, create_fails(5), 67, "access denied before DOS 3"},
      {dos3, create_fails(5, 0x52), 67, "no room in the directory"},
      {dos3, create_fails(5, 0x05), 75, "access denied otherwise"},
      {dos3, create_fails(2), 53, "file not found"},
      {dos3, create_fails(3), 67, "any other code"},
      {dos3, create_fails(4), 67, "no handle left"},
      {dos3, reopen_fails(5, 0x20), 70, "the reopen meets a sharing violation"},
      {dos3, reopen_fails(5, 0x05), 75, "the reopen is denied"},
      {dos3, reopen_fails(2), 53, "the new file is gone"},
      {dos3, reopen_fails(4), 67, "no handle for the reopen"},
  };
  for (const auto& c : cases) {
    SimContext context({}, c.version);
    context.pc.dos.add_fault(c.fault);
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output); }),
              c.error)
        << c.why;
    EXPECT_TRUE(context.run->files.empty()) << c.why;
    // For the reopen rows this also proves that the handle from the create was closed before the
    // reopen failed.
    EXPECT_EQ(context.pc.dos.open_handles(), 0U) << c.why;
  }
}

TEST(OpenFile, CreateClosesTheNewHandleAndOpensAgain) {
  SimContext context;
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  const auto& calls = context.pc.dos.calls();
  std::vector<DosFunction> functions;
  // Other DOS calls may stand between these in the log; the three kinds kept are the ones whose
  // order matters here.
  for (const auto& call : calls) {
    if (call.function == DosFunction::open || call.function == DosFunction::create ||
        call.function == DosFunction::close) {
      functions.push_back(call.function);
    }
  }
  EXPECT_EQ(functions, (std::vector{DosFunction::open, DosFunction::create, DosFunction::close,
                                    DosFunction::open}));
  // The cast relies on file 2 having been opened for output.
  const auto& file = static_cast<const OutputFile&>(*context.run->files.find(2));
  EXPECT_TRUE(file.truncate_pending);
  // The stored name ends in a NUL that counts as part of the string, so the expected text must
  // have one added; a plain literal would compare unequal.
  EXPECT_EQ(file.name_text, std::string("C:\\DOCS\\ODD.TXT") + '\0');
  EXPECT_EQ(file.buffer_size, 512);
  EXPECT_TRUE(file.more_data);
}

// Here the state of the disk causes the refusals, with no faults injected, so these cases also
// check that the simulated DOS gives the answers the fault tables assume.
TEST(OpenFile, RealRefusalsOfTheSimulatedDisk) {
  {
    SimContext context;
    context.pc.files.write_file("C:\\DOCS\\ODD.TXT", "old", {.read_only = true});
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output); }),
              75);
    context.run->files.open_file("ODD.TXT", 1, -1, FileMode::input);
    EXPECT_EQ(context.run->files.size(), 1U) << "a read-only document opens for input";
  }
  {
    SimContext context;
    context.pc.files.set_current_directory('C', "");
    // The current directory is the root and it may hold no entries, so the file is not found and
    // the create then fails for lack of room.
    context.pc.files.limit_entries("C:\\", 0);
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output); }),
              67)
        << "a full root directory";
  }
  {
    SimContext context;
    context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "x");
    // This limit leaves no handle for a file. The same shortage gives 53 for input and 67 for
    // output, as in the fault table.
    context.pc.dos.set_handle_limit(5);
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input); }),
              53);
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output); }),
              67);
  }
  {
    SimContext context;
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("NONE\\X", 1, -1, FileMode::input); }),
              76);
    context.pc.files.make_directory("C:\\DOCS\\SUB");
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("SUB", 1, -1, FileMode::input); }), 75)
        << "a directory as the document";
  }
}

// Each call starts with several arguments wrong and the next one mends the one just reported, so
// the error number reveals which check runs first.
TEST(OpenFile, ChecksInTheirOrder) {
  SimContext context;
  auto& files = context.run->files;
  // Takes number 3 for the test of a number in use, without adding a DOS open to the log.
  files.open_file("kybd:", 3, -1, FileMode::input);
  const auto open = [&](const char* name, std::int16_t number, std::int16_t length) {
    return raised_by([&] { files.open_file(name, number, length, FileMode::input); });
  };
  EXPECT_EQ(open("", 0, 0), 52) << "the empty name first";
  EXPECT_EQ(open("*.TXT", 0, 0), 64) << "then the wildcard";
  EXPECT_EQ(open("ABCD:X", 0, 0), 64) << "a bad name before the number";
  EXPECT_EQ(open("A.TXT", 0, 0), 52) << "then the number";
  EXPECT_EQ(open("A.TXT", 256, 0), 52);
  EXPECT_EQ(open("A.TXT", -2, 0), 52);
  EXPECT_EQ(open("A.TXT", 3, 0), 55) << "a number in use before the record length";
  EXPECT_EQ(open("A.TXT", 4, 0), 5) << "then the record length";
  EXPECT_EQ(open("A.TXT", 4, -5), 5);
  // SCRN: opened for input gives 54 when its length is valid, so 5 shows that the length was
  // judged first.
  EXPECT_EQ(open("SCRN:", 4, 0), 5) << "the record length before a device's own open";
  EXPECT_EQ(files.size(), 1U) << "no failed open changed the table";
  EXPECT_EQ(files.find(4), nullptr);
  EXPECT_TRUE(context.pc.dos.calls_of(DosFunction::open).empty());
}

TEST(OpenFile, AnExistingOutputFileIsNotCutByTheOpen) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\ODD.TXT", std::string(3000, 'o'));
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  EXPECT_EQ(context.pc.files.read_file("C:\\DOCS\\ODD.TXT")->size(), 3000U);
  // The first open succeeded, so there was nothing to create. The old 3000 bytes stay, and the
  // record just notes that the file is still to be cut.
  EXPECT_TRUE(context.pc.dos.calls_of(DosFunction::create).empty());
  EXPECT_TRUE(context.run->files.find(2)->truncate_pending);
}

TEST(OpenFile, TheDocumentUnderAnyNameIsRefusedAsAPageFile) {
  // All six become C:\DOCS\ODD.TXT; the last one does so because the fourth character of its
  // extension is dropped.
  const char* spellings[] = {"ODD.TXT",   "odd.txt",           ".\\ODD.TXT",
                             "C:ODD.TXT", "C:\\DOCS\\ODD.TXT", "odd.txtx"};
  for (const char* spelling : spellings) {
    SimContext context;
    context.pc.files.write_file("C:\\DOCS\\ODD.TXT", "document");
    context.run->files.open_file(spelling, 1, -1, FileMode::input);
    EXPECT_EQ(raised_by([&] { context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output); }),
              55)
        << spelling;
    // The one open in the log is the document's own, so the refusal came from comparing canonical
    // names.
    EXPECT_EQ(context.pc.dos.calls_of(DosFunction::open).size(), 1U) << "DOS is not asked";
  }
}

TEST(OpenFile, TheSameFileUnderASecondNameIsRefused) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "document");
  // Two directory names for one file: their canonical names differ, so comparing names cannot
  // catch this case.
  context.pc.files.link("C:\\DOCS\\DOC.TXT", "C:\\DOCS\\EVEN.TXT");
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  // An unrelated output file opens normally in between, which shows that the refusal below is
  // about EVEN.TXT and not about having a document open.
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  EXPECT_EQ(raised_by([&] { context.run->files.open_file("EVEN.TXT", 3, -1, FileMode::output); }),
            55);
  EXPECT_EQ(context.pc.files.read_file("C:\\DOCS\\DOC.TXT"), "document");
  EXPECT_EQ(context.run->files.size(), 2U);
}

TEST(OpenFile, CharacterDeviceSwitchedToRawMode) {
  SimContext context;
  context.pc.files.add_char_device("AUX", "abc");
  context.run->files.open_file("AUX", 1, -1, FileMode::input);
  const OpenFile& file = *context.run->files.find(1);
  EXPECT_TRUE(file.char_device);
  EXPECT_EQ(file.buffer_size, 1);
  const auto sets = context.pc.dos.calls_of(DosFunction::set_device_information);
  ASSERT_EQ(sets.size(), 1U);
  // Bit 5 is 0x20, and 0x84 with it set is 0xA4. DOS expects the high byte to be zero when device
  // information is set.
  EXPECT_EQ(sets[0].count, 0x00A4U) << "the word read, bit 5 set, high byte 0";

  SimContext refused;
  refused.pc.files.add_char_device("AUX", "abc");
  // The device is already open when this call fails, so open_file has a handle to give back before
  // it reports 57.
  refused.pc.dos.add_fault({.function = DosFunction::set_device_information, .error = 1});
  EXPECT_EQ(raised_by([&] { refused.run->files.open_file("AUX", 1, -1, FileMode::output); }), 57);
  EXPECT_TRUE(refused.run->files.empty());
  EXPECT_EQ(refused.pc.dos.open_handles(), 0U) << "the handle goes with the record";
}

TEST(OpenFile, NoMemoryForTheRecordIsErrorSeven) {
  // Enough memory for the first record but not for a second one beside it.
  SimContext context({.record_memory = 1000});
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "x");
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  EXPECT_EQ(raised_by([&] { context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output); }),
            7);
  EXPECT_EQ(context.run->files.size(), 1U);
  EXPECT_EQ(context.pc.dos.open_handles(), 1U) << "the refused file's handle was closed";
}

TEST(FileTable, NumbersFindRemoveAndOrderOfOpening) {
  SimContext context;
  auto& files = context.run->files;
  files.open_file("kybd:", 7, -1, FileMode::input);
  files.open_file("ODD.TXT", 2, -1, FileMode::output);
  files.open_file("EVEN.TXT", 255, -1, FileMode::output);
  std::vector<int> order;
  for (const auto& file : files) {
    order.push_back(file->number);
  }
  // The table is walked in the order of opening, not by number.
  EXPECT_EQ(order, (std::vector{7, 2, 255}));
  EXPECT_EQ(files.find(0), nullptr);
  EXPECT_EQ(files.find(256), nullptr);
  EXPECT_EQ(files.find(255)->number, 255);
  files.remove(*files.find(2));
  EXPECT_EQ(files.find(2), nullptr);
  EXPECT_EQ(files.size(), 2U);
  // Removal frees both the number and the file name; if either were still held, this open would be
  // refused with 55.
  files.open_file("ODD.TXT", 2, -1, FileMode::output);
  EXPECT_EQ(files.find(2)->name_text, std::string("C:\\DOCS\\ODD.TXT") + '\0');
}

} // namespace
} // namespace varlosk
