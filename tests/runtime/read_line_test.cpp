/*
 * Reads documents through at_end and read_line and checks how bytes are cut into lines, how many
 * DOS reads that takes and which errors come out. Disk files arrive in blocks of 512 and character
 * devices in runs of one-byte reads, both kept in the open file's buffer, so a call may be served
 * by bytes that an earlier call fetched. The keyboard has no look-ahead and no end. Short
 * documents are checked against listed lines and generated ones against reference_lines, a plain
 * version of the same rules.
 */
#include "runtime/input_file.h"
#include "support/sim_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varlosk {
namespace {

using sim::DosFunction;
using testing::raised_by;
using testing::SimContext;

// Reads file 1 to its end the way the main procedure does: at_end, then read_line.
std::vector<std::string> read_all(RunContext& run) {
  std::vector<std::string> lines;
  while (!at_end(run, 1)) {
    // The text is copied into the vector within this statement, while the string that read_line
    // returned still exists; keeping the view would leave it pointing at released space.
    lines.emplace_back(read_line(run, 1).view());
  }
  // Runs for each document that is read, so every use of read_all also checks that reading past
  // the end gives 62 and that at_end stays true after that failure.
  EXPECT_EQ(raised_by([&] { (void)read_line(run, 1); }), 62)
      << "at_end is true exactly when read_line would fail";
  EXPECT_TRUE(at_end(run, 1)) << "the end is for good";
  return lines;
}

std::vector<std::string> lines_of(const std::string& document) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", document);
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  return read_all(*context.run);
}

struct ReadCase {
  std::string bytes;
  std::vector<std::string> lines;
  const char* why;
};

TEST(ReadLine, TheDocumentsLineFormat) {
  // 511 X's and the CR fill the first block of 512 exactly, so the LF that belongs to the CR is
  // the first byte of the second block.
  const std::string block_end = std::string(511, 'X') + "\r\nNEXT\r\n";
  // A CR ends a line unless the byte just before it is an LF. In "A\n\rB" the CR is therefore
  // text, but in "A\n\0\rB" the NUL stands between them and the CR ends the line, though the NUL
  // itself is dropped. Strings holding a NUL are given their length, as a plain literal would stop
  // there. Ctrl-Z is written as a literal of its own because hex digits after \x1a would be taken
  // into the escape.
  const ReadCase cases[] = {
      {"AB\r\nCD\r\n", {"AB", "CD"}, "CR LF ends lines"},
      {"AB\r\nCD", {"AB", "CD"}, "no final CR LF"},
      {"A\rB\r", {"A", "B"}, "CR without LF"},
      {"A\r\r\nB\r\n", {"A", "", "B"}, "CR CR LF: an empty line"},
      {"A\nB\r\n", {"A\nB"}, "LF inside a line"},
      {"A\n\rB\r\n", {"A\n\rB"}, "LF CR: two ordinary characters"},
      {"A\n\n\rB\r\n", {"A\n\n\rB"}, "LFs, then a CR right after them"},
      {"one\ntwo\nthree\n", {"one\ntwo\nthree\n"}, "an LF-only file is one line"},
      {std::string("A\0B\r\n", 5), {"AB"}, "NUL is dropped"},
      {std::string("A\n\0\rB\r\n", 7), {"A\n", "B"}, "a NUL after an LF: the CR ends the line"},
      {std::string("\0", 1), {""}, "a single NUL is an empty line"},
      {"AB\x1a"
       "CD",
       {"AB"},
       "Ctrl-Z ends the document"},
      {"\x1a"
       "AB\r\n",
       {},
       "Ctrl-Z at the start"},
      {"AB\r\n\x1a", {"AB"}, "Ctrl-Z after the last CR LF"},
      {"A\n\x1a"
       "B",
       {"A\n"},
       "Ctrl-Z after an LF"},
      {"", {}, "an empty file"},
      {"AB\r\n\r\n", {"AB", ""}, "a final empty line"},
      {"AB\r", {"AB"}, "a CR as the last byte"},
      {block_end, {std::string(511, 'X'), "NEXT"}, "CR ends one block, its LF starts the next"},
      {std::string(600, 'L') + "\r\n", {std::string(600, 'L')}, "600 characters"},
      {"A\fB\r\n", {"A\fB"}, "a form feed is ordinary"},
      {"\t\b\x1b\x80\xff\r\n", {"\t\b\x1b\x80\xff"}, "other bytes pass unchanged"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines_of(c.bytes), c.lines) << c.why;
  }
}

TEST(ReadLine, DiskFilesAreReadInBlocksOf512) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", std::string(1300, 'A'));
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  // No CR comes, so the line runs to the end of the file: blocks of 512, 512 and 276 bytes, then a
  // fourth read that brings nothing.
  EXPECT_EQ(read_line(*context.run, 1).size(), 1300U);
  std::vector<std::size_t> asked;
  for (const auto& read : context.pc.dos.calls_of(DosFunction::read)) {
    asked.push_back(read.count);
    EXPECT_EQ(read.count, 512U);
  }
  EXPECT_EQ(asked.size(), 4U) << "three blocks and the read that meets the end";
}

TEST(ReadLine, AtEndAsksDosOnlyWhenTheBufferIsUsedUp) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "AB\r\nCD\r\n");
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  // The first at_end fetches the whole document of 8 bytes. The second one and read_line then find
  // their bytes in the buffer, so the count below stays at one.
  EXPECT_FALSE(at_end(*context.run, 1));
  EXPECT_FALSE(at_end(*context.run, 1));
  EXPECT_EQ(read_line(*context.run, 1).view(), "AB");
  EXPECT_EQ(context.pc.dos.calls_of(DosFunction::read).size(), 1U);
}

TEST(ReadLine, CharacterDeviceBytePerReadCtrlZOrdinary) {
  SimContext context;
  context.pc.files.add_char_device("AUX", "A\x1a"
                                          "B\r\nC\rD");
  context.run->files.open_file("AUX", 1, -1, FileMode::input);
  EXPECT_EQ(read_all(*context.run), (std::vector<std::string>{"A\x1a"
                                                              "B",
                                                              "C", "D"}));
  // Each read in the log asks for a single byte, even where several were requested together as a
  // run.
  for (const auto& read : context.pc.dos.calls_of(DosFunction::read)) {
    EXPECT_EQ(read.count, 1U);
  }
}

// A simulated PC whose character devices have `ready` bytes ready at a time, as a host
// has: each run of one-byte reads is cut to that many.
class TricklingDos final : public sim::SimDos {
public:
  using SimDos::SimDos;

  // Tests may change this after the device is open; it applies from the next run on.
  std::size_t ready = 1;

  DosRunAnswer read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) override {
    // first() must not be asked for more than the span holds, hence the smaller of the two sizes.
    // The reader gets a short run and has to ask again for the rest.
    return SimDos::read_byte_run(handle, buffer.first(std::min(buffer.size(), ready)));
  }
};

// Builds by hand what a SimContext would offer, because the run has to work with a TricklingDos.
struct TricklingContext {
  explicit TricklingContext(const std::string& device_input) {
    // The device must exist before AUX is opened at the end of this constructor.
    files.add_char_device("AUX", device_input);
    run.emplace(dos, screen, RunSettings{});
    register_file_hooks(*run);
    dos.take_over_vectors(*run);
    run->console.start();
    run->files.open_file("AUX", 1, -1, FileMode::input);
  }

  sim::SimFileSystem files;
  sim::SimScreen screen;
  // Declared after files and screen, to which it is bound on construction.
  TricklingDos dos{files, screen};
  // Created in the constructor body, after the device was added. As the last member it is
  // destroyed first, while dos and screen still exist.
  std::optional<RunContext> run;
};

TEST(ReadLine, CharacterDeviceLooksAheadAfterCr) {
  TricklingContext context("A\rB");
  EXPECT_EQ(read_line(*context.run, 1).view(), "A");
  // With one byte ready at a time the count is exact: after the CR a further byte is needed to see
  // whether it is an LF. It is a B, which is kept and starts the next line.
  EXPECT_EQ(context.dos.calls_of(DosFunction::read).size(), 3U) << "A, CR, and the B ahead";
  EXPECT_EQ(read_line(*context.run, 1).view(), "B");
}

// Each run takes what the device has ready; lines come whole wherever the runs end.
TEST(ReadLine, CharacterDeviceLinesAcrossTheEndsOfRuns) {
  std::string document;
  std::vector<std::string> lines;
  for (std::size_t length : {0U, 1U, 30U, 254U, 255U, 256U, 600U}) {
    lines.emplace_back(length, static_cast<char>('a' + length % 26));
    // Even lengths end in CR LF and odd ones in a bare CR. A bare CR is followed by a letter here,
    // so the look-ahead has a byte to give back to the next line.
    document += lines.back() + (length % 2 == 0 ? "\r\n" : "\r");
  }
  // The sizes lie close to 1, 256 and 512, so that runs end within a line, between CR and LF and
  // between lines.
  for (const std::size_t ready : {1U, 2U, 3U, 7U, 255U, 256U, 511U, 512U}) {
    TricklingContext context(document);
    context.dos.ready = ready;
    EXPECT_EQ(read_all(*context.run), lines) << ready << " bytes ready at a time";
    EXPECT_EQ(context.dos.calls_of(DosFunction::read).size(), document.size() + 1)
        << "one read per byte and one that ends the device";
  }
}

// The simulated PC answers a run as that many single reads: a device's bytes and its end
// come in the first run, and the end is not asked for again.
TEST(ReadLine, CharacterDeviceEndIsMetOnceWhereverTheRunMeetsIt) {
  SimContext context;
  context.pc.files.add_char_device("AUX", "AB\r\nCD\r\n");
  context.run->files.open_file("AUX", 1, -1, FileMode::input);
  EXPECT_EQ(read_line(*context.run, 1).view(), "AB");
  const std::vector<sim::DosCall> reads = context.pc.dos.calls_of(DosFunction::read);
  // Eight bytes and the read that meets the end, all made for the first line. The later calls must
  // live off the buffer and the remembered end, which is why the count is still nine at the
  // bottom.
  ASSERT_EQ(reads.size(), 9U);
  EXPECT_EQ(reads.back().answer.value, 0) << "the end";
  EXPECT_FALSE(at_end(*context.run, 1));
  EXPECT_EQ(read_line(*context.run, 1).view(), "CD");
  EXPECT_TRUE(at_end(*context.run, 1));
  EXPECT_EQ(raised_by([&] { (void)read_line(*context.run, 1); }), 62);
  EXPECT_EQ(context.pc.dos.calls_of(DosFunction::read).size(), 9U);
}

TEST(ReadLine, KeyboardWithoutLookAheadAndWithoutEnd) {
  SimContext context;
  // The screen is filled with a visible mark so that an echoed key would show up in the first row.
  context.pc.screen.fill('~');
  context.pc.screen.push_keys("ab\b\rcd\r");
  context.run->files.open_file("KYBD:", 1, -1, FileMode::input);
  EXPECT_EQ(read_line(*context.run, 1).view(), "ab\b") << "no line editing";
  // Looking for an LF after the CR would mean waiting for another key, so the line must be
  // returned without it.
  EXPECT_EQ(read_line(*context.run, 1).view(), "cd") << "nothing waits after a CR";
  // The keyboard has no end to test for, so at_end is an error there and not false.
  EXPECT_EQ(raised_by([&] { (void)at_end(*context.run, 1); }), 5);
  EXPECT_EQ(context.pc.screen.row_text(0), std::string(80, '~')) << "no echo";
}

TEST(ReadLine, LongestStringIs32767) {
  // 32767 is the largest signed 16-bit number; one character more gives 5, however long the line
  // is.
  for (const auto& [length, error] :
       {std::pair<std::size_t, std::uint16_t>{32767, 0}, {32768, 5}, {100000, 5}}) {
    SimContext context;
    context.pc.files.write_file("C:\\DOCS\\DOC.TXT", std::string(length, 'L') + "\r\nnext\r\n");
    context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
    std::size_t got = 0;
    EXPECT_EQ(raised_by([&] { got = read_line(*context.run, 1).size(); }), error) << length;
    // When read_line fails the assignment does not happen, so got keeps its 0.
    EXPECT_EQ(got, error == 0 ? length : 0U);
    EXPECT_EQ(context.run->strings.used(), 0U) << "nothing is left charged";
  }
}

// The line format, byte by byte, as the reference for documents too long to list.
std::vector<std::string> reference_lines(const std::string& document) {
  std::vector<std::string> lines;
  // find gives the largest possible value when there is no Ctrl-Z, and min turns that into the
  // length of the document.
  const std::size_t end = std::min(document.find('\x1a'), document.size());
  std::size_t next = 0;
  // Tested before a line is begun, so a document that ends with a line end gets no empty line
  // after it, while text left without a CR still becomes a line.
  while (next < end) {
    std::string line;
    bool after_line_feed = false;
    for (;;) {
      if (next == end) {
        break;
      }
      const char byte = document[next++];
      if (byte == '\r' && !after_line_feed) {
        // The test against end comes first, so an LF is looked for just inside the document.
        if (next < end && document[next] == '\n') {
          ++next;
        }
        break;
      }
      if (byte != '\0') {
        line += byte;
      }
      // Set for each byte, dropped NULs included, so a NUL after an LF clears it and a following
      // CR ends the line again.
      after_line_feed = byte == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(ReadLine, LinesOfEveryLengthAcrossBlockEnds) {
  // Lines of 0 to 300 characters that end anywhere in a block, with every line end and
  // the NULs, LFs, form feeds and tabs that a line may hold.
  const std::string endings[] = {"\r\n", "\r", "\r\r\n", "\n\r\n", std::string("\n\0\r\n", 4)};
  std::string document;
  for (std::size_t line = 0; document.size() < 6 * 512; ++line) {
    // 37 and 301 share no factor, so the lengths run 0, 37, 74 and so on without an early repeat,
    // and line ends fall at scattered places in the blocks.
    const std::size_t length = (line * 37) % 301;
    for (std::size_t i = 0; i < length; ++i) {
      document += static_cast<char>('a' + (line + i) % 26);
    }
    if (line % 5 == 1) {
      document += '\f';
    }
    if (line % 7 == 2) {
      document += std::string("x\0y\tz", 6);
    }
    // Not each of these ends exactly one line: "\r\r\n" adds an empty line, and in "\n\r\n" the CR
    // is text, so that line runs on into the next.
    document += endings[line % 5];
  }
  // The second cut takes off the last byte, which leaves the final line end incomplete.
  for (const std::size_t cut : {document.size(), document.size() - 1}) {
    const std::string text = document.substr(0, cut);
    EXPECT_EQ(lines_of(text), reference_lines(text)) << cut;
    // Ctrl-Z and what follows must change nothing, so the expected lines are those of the text
    // alone.
    EXPECT_EQ(lines_of(text + "\x1a" + "after"), reference_lines(text)) << cut;
  }
}

TEST(ReadLine, LineEndsOnEitherSideOfABlockEnd) {
  // Four lines of 100 characters fill 408 bytes; the fifth line's CR then stands at
  // 498 to 518, around the block end at 512.
  const std::string head = [] {
    std::string lines;
    for (int i = 0; i < 4; ++i) {
      lines += std::string(100, static_cast<char>('a' + i)) + "\r\n";
    }
    return lines;
  }();
  const std::string afters[] = {"\nNEXT\r\n", "NEXT\r\n", "\rNEXT\r\n",
                                "\x1a"
                                "NEXT\r\n"};
  // At length 103 the CR is byte 511, the last of the first block, and what follows it has to come
  // from the next read. At 104 the CR itself opens the second block.
  for (std::size_t length = 90; length <= 110; ++length) {
    for (const std::string& after : afters) {
      const std::string document = head + std::string(length, 'L') + "\r" + after;
      EXPECT_EQ(lines_of(document), reference_lines(document)) << length << " " << after;
    }
  }
}

TEST(ReadLine, ALineTheStringSpaceCannotHoldIsConsumed) {
  SimContext context({.string_space = 5});
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "ABCDEFG\r\nB\r\n");
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  // Seven characters do not fit into a space of 5. The rest of the line is still read up to its
  // line end, so the next call starts at B and not in the middle of the failed line.
  EXPECT_EQ(raised_by([&] { (void)read_line(*context.run, 1); }), 14);
  EXPECT_EQ(context.run->strings.used(), 0U);
  EXPECT_EQ(read_line(*context.run, 1).view(), "B") << "the bytes read are lost";
}

TEST(ReadLine, StringSpaceHoldsALineAboutTwiceOver) {
  const auto read_with = [](std::size_t space, std::size_t length) {
    SimContext context({.string_space = space});
    context.pc.files.write_file("C:\\DOCS\\DOC.TXT", std::string(length, 'L') + "\r\n");
    context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
    const std::uint16_t error = raised_by([&] { (void)read_line(*context.run, 1); });
    EXPECT_EQ(context.run->files.size(), 1U) << "the file stays open";
    return error;
  };
  // 1000 = 3 x 255 + 235: the last append needs 765 + 1000 at once.
  EXPECT_EQ(read_with(1765, 1000), 0);
  EXPECT_EQ(read_with(1764, 1000), 14);
  // 300 is 255 + 45: the first piece is still held while the joined string of 300 is made, which
  // needs 555.
  EXPECT_EQ(read_with(555, 300), 0) << "255 + 300 at once";
  EXPECT_EQ(read_with(554, 300), 14);
  // A line of one piece is not joined to anything, so its own length is enough.
  EXPECT_EQ(read_with(255, 255), 0) << "one piece alone";
  EXPECT_EQ(read_with(254, 255), 14);
}

TEST(ReadLine, Refusals) {
  SimContext context;
  context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "AB\r\n");
  context.run->files.open_file("DOC.TXT", 1, -1, FileMode::input);
  context.run->files.open_file("ODD.TXT", 2, -1, FileMode::output);
  RunContext& run = *context.run;
  EXPECT_EQ(raised_by([&] { (void)read_line(run, 3); }), 52);
  EXPECT_EQ(raised_by([&] { (void)read_line(run, 0); }), 52);
  EXPECT_EQ(raised_by([&] { (void)read_line(run, 256); }), 52);
  // An output file gives the same 62 as a document at its end, while at_end answers 54 for it.
  EXPECT_EQ(raised_by([&] { (void)read_line(run, 2); }), 62);
  EXPECT_EQ(raised_by([&] { (void)at_end(run, 3); }), 52);
  EXPECT_EQ(raised_by([&] { (void)at_end(run, 2); }), 54);
  // No failed call may leave a file selected.
  EXPECT_EQ(run.files.selected, nullptr);
}

struct ReadErrorCase {
  bool char_device;
  DosVersion version;
  std::uint16_t extended;
  std::uint16_t error;
};

// A read that fails inside a run fails the line being read, as it would have alone.
TEST(ReadLine, CharacterDeviceReadFailingInsideARun) {
  SimContext context;
  context.pc.files.add_char_device("AUX", "AB\r\nCD\r\n");
  context.run->files.open_file("AUX", 1, -1, FileMode::input);
  // The sixth byte is the D of the second line, yet the first read_line fails, because its run was
  // already reading ahead. The log stops at six reads and the file stays open.
  context.pc.dos.add_fault({.function = DosFunction::read, .nth = 6, .error = 5});
  EXPECT_EQ(raised_by([&] { (void)read_line(*context.run, 1); }), 57);
  EXPECT_EQ(context.pc.dos.calls_of(DosFunction::read).size(), 6U);
  EXPECT_EQ(context.run->files.size(), 1U);
}

TEST(ReadLine, DosReadFailures) {
  // A character device gives 57. For a disk file the extended errors 0x20 and 0x21 give 70 under
  // DOS 5 and other values 75, and under DOS 2.11 even 0x20 gives 75.
  const ReadErrorCase cases[] = {
      {true, {5, 0}, 0, 57},     {false, {5, 0}, 0x20, 70},  {false, {5, 0}, 0x21, 70},
      {false, {5, 0}, 0x1F, 75}, {false, {2, 11}, 0x20, 75},
  };
  for (const auto& c : cases) {
    SimContext context({}, c.version);
    context.pc.files.write_file("C:\\DOCS\\DOC.TXT", "AB\r\n");
    context.pc.files.add_char_device("AUX", "AB\r\n");
    context.run->files.open_file(c.char_device ? "AUX" : "DOC.TXT", 1, -1, FileMode::input);
    context.pc.dos.add_fault({.function = DosFunction::read, .error = 5, .extended = c.extended});
    EXPECT_EQ(raised_by([&] { (void)read_line(*context.run, 1); }), c.error);
    // A failed read leaves the file in the table, unlike a failed open.
    EXPECT_EQ(context.run->files.size(), 1U);
  }
}

} // namespace
} // namespace varlosk
