// varlosk-print's own rules, each fed from a table: the command line in lp's spelling, the
// page list, where the document's pages end (against the split itself), the characters a
// page file's bytes stand for, the sheet each page prints on, whether a split is complete,
// the layout for the paper, and the turn-over message.

#include "platform/sim/sim_pc.h"
#include "print/characters.h"
#include "print/document_pages.h"
#include "print/line_ends.h"
#include "print/media_size.h"
#include "print/page_layout.h"
#include "print/page_list.h"
#include "print/posix/named_character_set.h"
#include "print/print_messages.h"
#include "print/print_options.h"
#include "print/sheets.h"
#include "print/split_result.h"
#include "runtime/program.h"
#include "split/split_document.h"

#include <gtest/gtest.h>

#include <random>

namespace varlosk::print {
namespace {

using namespace std::string_literals;

constexpr std::size_t open_end = std::numeric_limits<std::size_t>::max();

struct CommandLineCase {
  std::vector<std::string> arguments;
  // The request's fields, or the usage error's text.
  std::string document;
  std::string destination;
  std::string media;
  EvenPageOrder order = EvenPageOrder::normal;
  PageList pages;
  std::string character_set;
  std::string error;
};

TEST(PrintCommandLine, TakesLpsSpellingAndNothingElse) {
  const auto normal = EvenPageOrder::normal;
  const std::vector<CommandLineCase> cases{
      {{"doc.txt"}, "doc.txt", "", "", normal, {}, "", ""},
      {{"-d", "Office", "doc.txt"}, "doc.txt", "Office", "", normal, {}, "", ""},
      {{"-dOffice", "doc.txt"}, "doc.txt", "Office", "", normal, {}, "", ""},
      {{"-o", "media=A4", "doc.txt"}, "doc.txt", "", "A4", normal, {}, "", ""},
      {{"doc.txt", "-omedia=Letter"}, "doc.txt", "", "Letter", normal, {}, "", ""},
      // One -o word may hold several options.
      {{"-o", "media=A4 outputorder=reverse charset=CP850", "doc.txt"},
       "doc.txt",
       "",
       "A4",
       EvenPageOrder::reverse,
       {},
       "CP850",
       ""},
      {{"-o", "outputorder=normal", "doc.txt"}, "doc.txt", "", "", normal, {}, "", ""},
      {{"-P", "5-12", "doc.txt"}, "doc.txt", "", "", normal, {{5, 12}}, "", ""},
      {{"-P3,7-9", "-P", "20-", "doc.txt"},
       "doc.txt",
       "",
       "",
       normal,
       {{3, 3}, {7, 9}, {20, open_end}},
       "",
       ""},
      // After --, a name that begins with - is a document.
      {{"--", "-d"}, "-d", "", "", normal, {}, "", ""},
      // --help and --version only alone, which main tells apart first.
      {{"--help", "doc.txt"}, "", "", "", normal, {}, "", "unknown option \"--help\""},
      {{}, "", "", "", normal, {}, "", "no document named"},
      {{"a.txt", "b.txt"}, "", "", "", normal, {}, "", "more than one document named"},
      {{"doc.txt", "-d"}, "", "", "", normal, {}, "", "expected a value after \"-d\""},
      {{"-n", "2", "doc.txt"}, "", "", "", normal, {}, "", "unknown option \"-n\""},
      {{"-o", "sides=two-sided-long-edge", "doc.txt"},
       "",
       "",
       "",
       normal,
       {},
       "",
       "unknown option \"sides=two-sided-long-edge\" (only -o media=..., -o charset=... and "
       "-o outputorder=reverse are taken)"},
      {{"-o", "outputorder=backwards", "doc.txt"},
       "",
       "",
       "",
       normal,
       {},
       "",
       "bad value for option \"outputorder\": \"backwards\""},
      {{"-o", "charset=", "doc.txt"},
       "",
       "",
       "",
       normal,
       {},
       "",
       "bad value for option \"charset\": \"\""},
      {{"-P", "0-3", "doc.txt"},
       "",
       "",
       "",
       normal,
       {},
       "",
       "bad page list \"0-3\" (pages from 1, as in -P 5-12 or -P 3,7-9)"},
  };
  for (const CommandLineCase& line : cases) {
    SCOPED_TRACE(::testing::PrintToString(line.arguments));
    const ParsedCommandLine parsed = parse_command_line(line.arguments);
    if (!line.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
      EXPECT_EQ(std::get<UsageError>(parsed).message, line.error);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<PrintRequest>(parsed));
    const PrintRequest& request = std::get<PrintRequest>(parsed);
    EXPECT_EQ(request.document, line.document);
    EXPECT_EQ(request.destination, line.destination);
    EXPECT_EQ(request.media, line.media);
    EXPECT_EQ(request.even_page_order, line.order);
    EXPECT_EQ(request.pages, line.pages);
    EXPECT_EQ(request.character_set, line.character_set);
  }
}

TEST(PageList, ParsesLpsListsAndRefusesTheRest) {
  const std::vector<std::pair<std::string, std::optional<PageList>>> cases{
      {"7", PageList{{7, 7}}},
      {"5-12", PageList{{5, 12}}},
      {"3,7-9", PageList{{3, 3}, {7, 9}}},
      {"4-", PageList{{4, open_end}}},
      {"2-2", PageList{{2, 2}}},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-3", std::nullopt},
      {"9-5", std::nullopt},
      {"1,,2", std::nullopt},
      {"1,", std::nullopt},
      {"a-b", std::nullopt},
      {"1 -2", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, list] : cases) {
    EXPECT_EQ(parse_page_list(text), list) << text;
  }
}

struct SheetsAskedCase {
  PageList list;
  std::size_t pages;
  std::vector<std::size_t> sheets;
  std::string described;
};

TEST(PageList, AskedPagesWidenToWholeSheets) {
  const std::vector<SheetsAskedCase> cases{
      {{}, 5, {1, 2, 3}, "1-5"},
      {{{5, 12}}, 20, {3, 4, 5, 6}, "5-12"},
      // 6 is the back of 5, 9 the front of 10.
      {{{6, 9}}, 20, {3, 4, 5}, "5-10"},
      {{{3, 3}, {7, 9}}, 20, {2, 4, 5}, "3-4,7-10"},
      {{{4, open_end}}, 7, {2, 3, 4}, "3-7"},
      // The last sheet of an odd count holds one page.
      {{{7, 7}}, 7, {4}, "7"},
      {{{8, 12}}, 7, {}, ""},
      {{{2, 1000}}, 3, {1, 2}, "1-3"},
  };
  for (const SheetsAskedCase& asked : cases) {
    SCOPED_TRACE(asked.described);
    const std::vector<std::size_t> sheets = sheets_asked(asked.list, asked.pages);
    EXPECT_EQ(sheets, asked.sheets);
    EXPECT_EQ(pages_of_sheets(sheets, asked.pages), asked.described);
  }
}

// The document's bytes, converted and scanned in blocks of `block` bytes.
std::pair<std::string, DocumentPages> converted(const std::string& document, std::size_t block) {
  UnixLineEnds line_ends;
  DocumentPages pages;
  std::string text;
  for (std::size_t start = 0; start < document.size(); start += block) {
    const std::string_view part =
        line_ends.convert(std::string_view(document).substr(start, block));
    text += part;
    pages.feed(part);
  }
  pages.finish();
  return {text, pages};
}

struct PagesCase {
  const char* name;
  std::string document;
  std::string converted;
  std::vector<std::size_t> page_lines;
  bool last_page_ended;
};

TEST(DocumentPages, CountsEachPagesLinesAsVarloskReadsThem) {
  const std::vector<PagesCase> cases{
      {"CR LF", "a\r\nb\f\r\nc\r\n\f\r\n", "a\r\nb\f\r\nc\r\n\f\r\n", {2, 2}, true},
      {"LF alone", "a\nb\f\nc\n\f\n", "a\r\nb\f\r\nc\r\n\f\r\n", {2, 2}, true},
      // Each LF not after a CR counts as a line end; a CR alone ends one too.
      {"mixed", "a\r\nb\nc\rd\f\n", "a\r\nb\r\nc\rd\f\r\n", {4}, true},
      {"LF CR", "a\n\rb\f\r\n", "a\r\n\rb\f\r\n", {3}, true},
      {"no line end at the end", "a\f", "a\f", {1}, true},
      {"lines after the last form feed", "a\f\r\nb\r\n", "a\f\r\nb\r\n", {1, 1}, false},
      {"an empty line after", "a\f\r\n\r\n", "a\f\r\n\r\n", {1, 1}, false},
      // A Ctrl-Z ends the document: nothing after it is read.
      {"Ctrl-Z",
       "a\f\r\n\x1A"
       "b\r\n",
       "a\f\r\n\x1A"
       "b\r\n",
       {1},
       true},
      // A NUL is dropped from its line but makes one.
      {"a NUL line", "a\f\r\n\0"s, "a\f\r\n\0"s, {1, 1}, false},
      {"nothing", "", "", {}, false},
      // The form feed past the cut ends its page all the same.
      {"form feed past column 80",
       std::string(90, 'x') + "\f\r\nb\f\r\n",
       std::string(90, 'x') + "\f\r\nb\f\r\n",
       {1, 1},
       true},
  };
  for (const PagesCase& document : cases) {
    SCOPED_TRACE(document.name);
    // Blocks of one byte put every CR LF across a block's end.
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      const auto [text, pages] = converted(document.document, block);
      EXPECT_EQ(text, document.converted) << "blocks of " << block;
      EXPECT_EQ(pages.page_lines(), document.page_lines) << "blocks of " << block;
      EXPECT_EQ(pages.last_page_ended(), document.last_page_ended) << "blocks of " << block;
    }
  }
}

// varlosk's split of a document on the simulated PC.
std::pair<std::string, std::string> split_on_the_simulation(const std::string& document) {
  sim::SimPc pc;
  pc.files.write_file("C:\\DOCS\\DOC.TXT", document);
  pc.dos.set_command_tail("doc.txt");
  pc.dos.redirect_output();
  pc.dos.redirect_input();
  start_program(pc.dos, pc.screen, split_module_name, split_document);
  return {pc.files.read_file("C:\\DOCS\\ODD.TXT").value_or(""),
          pc.files.read_file("C:\\DOCS\\EVEN.TXT").value_or("")};
}

// Random documents of the bytes the reader and the page rule look at, in runs long enough to
// cross the cut and the reader's blocks: the pages counted are the pages varlosk writes.
TEST(DocumentPages, AgreeWithTheSplitOnRandomDocuments) {
  std::mt19937 random(20270104);
  const std::string pieces[] = {
      "\r",       "\n",  "\r\n", "\f", "\0"s, "\t", "a", "bcdefgh", std::string(75, 'w'),
      "\xC3\xA9", "\x1A"};
  for (int round = 0; round < 300; ++round) {
    std::string document;
    const int count = std::uniform_int_distribution(1, 60)(random);
    for (int piece = 0; piece < count; ++piece) {
      // The Ctrl-Z rarely, so that most documents run to their end.
      std::size_t index =
          std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random);
      if (index == std::size(pieces) - 1 && random() % 8 != 0) {
        index = 0;
      }
      document += pieces[index];
    }
    if (random() % 2 == 0) {
      document += "\f\r\n";
    }
    SCOPED_TRACE(::testing::PrintToString(document));
    const auto [text, pages] = converted(document, 512);
    const auto [odd, even] = split_on_the_simulation(text);
    const auto found = document_pages(odd, even, pages.page_lines());
    ASSERT_TRUE(found.has_value());
    std::size_t lines = 0;
    for (std::string_view page : *found) {
      lines += static_cast<std::size_t>(std::count(page.begin(), page.end(), '\n'));
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(std::count(odd.begin(), odd.end(), '\n') +
                                              std::count(even.begin(), even.end(), '\n')));
  }
}

TEST(DocumentPages, PageFilesThatHoldOtherPagesAreRefused) {
  EXPECT_TRUE(document_pages("a\r\n\f\r\n", "b\f\r\n", {2, 1}).has_value());
  EXPECT_FALSE(document_pages("a\r\n\f\r\n", "b\f\r\n", {1, 1}).has_value());
  EXPECT_FALSE(document_pages("a\r\n\f\r\n", "b\f\r\n", {2, 2}).has_value());
  EXPECT_FALSE(document_pages("a\r\n\f\r\n", "b\f\r\n", {2, 1, 1}).has_value());
  EXPECT_FALSE(document_pages("a\r\n\f\r\n", "", {2, 1}).has_value());
}

std::u32string decoded(const CharacterSet& character_set, std::string_view line) {
  return character_set.decode(line);
}

TEST(Characters, Utf8LeavesOutWhatTheCutLeftAndMarksTheRest) {
  const auto utf8 = utf8_character_set();
  const std::string full(78, 'x');
  const std::vector<std::tuple<const char*, std::string, std::u32string, bool>> cases{
      {"ASCII", "abc", U"abc", true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80",
       U"\u00E9\u2500\U0001F600", true},
      // The cut at 80 bytes left two of the three bytes of a character: nothing of it prints.
      {"cut at 80", full + "\xE2\x94", std::u32string(78, U'x'), true},
      // The same two bytes in a shorter line were never a character: one mark.
      {"cut short of 80", "x\xE2\x94", U"x\uFFFD", false},
      // An ill-formed byte marks itself and eats nothing after it.
      {"lone lead before a line end", "15 \xF1 1", U"15 \uFFFD 1", false},
      {"continuation alone",
       "a\x80"
       "b",
       U"a\uFFFDb", false},
      {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD", false},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"form feed", "a\fb", U"a\fb", true},
  };
  for (const auto& [name, line, characters, valid] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decoded(*utf8, line), characters);
    EXPECT_EQ(is_utf8_line(line), valid);
  }
  EXPECT_TRUE(is_utf8_page_file("\xC3\xA9\r\n" + full + "\xE2\x94\r\n\f\r\n"));
  EXPECT_FALSE(is_utf8_page_file("\xC3\xA9\r\n\x82\r\n"));
}

TEST(Characters, CodePage437AndNamedSetsGiveThePcsCharacters) {
  const auto pc = code_page_437_character_set();
  EXPECT_EQ(decoded(*pc, "\xDA\xC4\xBF \x82 \xB3\xB0\xDB\xE1\xFE"),
            U"\u250C\u2500\u2510 \u00E9 \u2502\u2591\u2588\u00DF\u25A0");
  // The control bytes stay controls: the sheet draws them.
  EXPECT_EQ(decoded(*pc, "\x01\t"), U"\x01\t");

  std::string failure;
  const auto cp850 = named_character_set("CP850", failure);
  ASSERT_NE(cp850, nullptr) << failure;
  EXPECT_EQ(decoded(*cp850, "\x82\xD5\xB3"), U"\u00E9\u0131\u2502");
  const auto latin1 = named_character_set("ISO-8859-1", failure);
  ASSERT_NE(latin1, nullptr) << failure;
  EXPECT_EQ(decoded(*latin1, "caf\xE9"), U"caf\u00E9");
  EXPECT_NE(named_character_set("utf8", failure), nullptr);
  EXPECT_EQ(named_character_set("utf8", failure)->name(), "UTF-8");
  EXPECT_EQ(named_character_set("ibm437", failure)->name(), "CP437");

  EXPECT_EQ(named_character_set("NO-SUCH-SET", failure), nullptr);
  EXPECT_EQ(failure, "unknown character set \"NO-SUCH-SET\" (see iconv --list)");
  EXPECT_EQ(named_character_set("UTF-16", failure), nullptr);
  EXPECT_EQ(failure, "the character set \"UTF-16\" does not keep ASCII as it is");
}

TEST(Sheets, TabsGoToEightColumnStopsAndControlsPrintAsThePcsShapes) {
  const std::vector<std::tuple<std::u32string, std::string, std::size_t>> cases{
      {U"a\tb", "a       b", 9},
      {U"1234567\tx", "1234567 x", 9},
      {U"12345678\tx", "12345678        x", 17},
      {U"\x01\x1B\x7F", "\u263A\u2190\u2302", 3},
      // A C1 control has no shape on the PC.
      {U"a\u0085b", "a\uFFFDb", 3},
      {U"\u2500\u00E9", "\u2500\u00E9", 2},
  };
  for (const auto& [characters, text, columns] : cases) {
    EXPECT_EQ(printed_line(characters), (PrintedLine{text, columns})) << text;
  }
}

std::vector<std::string> sheet_text(const std::vector<std::string_view>& pages, std::size_t index) {
  std::vector<std::string> lines;
  for (const PrintedLine& line : page_sheet(pages, index, *utf8_character_set()).lines) {
    lines.push_back(line.text);
  }
  return lines;
}

struct SheetCase {
  const char* name;
  std::vector<std::string_view> pages;
  std::vector<std::vector<std::string>> sheets;
};

TEST(Sheets, EachPageOnOneSheetWhateverItsFormFeedsDo) {
  const std::string cut_line(80, 'x');
  const std::string cut_page = cut_line + "\r\n";
  const std::vector<SheetCase> cases{
      {"form feed on a line of its own", {"a\r\nb\r\n\f\r\n", "c\r\n\f\r\n"}, {{"a", "b"}, {"c"}}},
      {"form feed after text", {"a\r\nend\f\r\n", "c\f\r\n"}, {{"a", "end"}, {"c"}}},
      // The text after the form feed opens the next page's sheet, as a printer prints it.
      {"text after the form feed",
       {"p1\r\n\fHEAD2\r\n", "p2\r\n\fHEAD3\r\n", "p3\r\n\f\r\n"},
       {{"p1"}, {"HEAD2", "p2"}, {"HEAD3", "p3"}}},
      // A form feed the cut took away still ended its page: the line prints whole.
      {"form feed past column 80", {cut_page, "b\f\r\n"}, {{cut_line}, {"b"}}},
      // Several form feeds on one line: one sheet, and what follows the first opens the next.
      {"several form feeds", {"a\f\fb\fc\r\n", "d\f\r\n"}, {{"a"}, {"bc", "d"}}},
      {"an empty page", {"a\r\n\f\r\n", "\f\r\n", "c\f\r\n"}, {{"a"}, {}, {"c"}}},
      // Nothing follows the last page: what its form-feed line carries has no sheet.
      {"text after the last form feed", {"a\fb\r\n"}, {{"a"}}},
  };
  for (const SheetCase& document : cases) {
    SCOPED_TRACE(document.name);
    for (std::size_t index = 0; index < document.pages.size(); ++index) {
      EXPECT_EQ(sheet_text(document.pages, index), document.sheets[index]) << "page " << index + 1;
    }
  }
}

TEST(Sheets, TheFilterGetsEachSheetEndedByAFormFeed) {
  const std::vector<Sheet> sheets{{{{"a", 1}, {"b", 1}}}, {}, {{{"c", 1}}}};
  EXPECT_EQ(filter_text(sheets), "a\nb\f\fc\f");
}

struct SplitCase {
  const char* name;
  int status;
  std::size_t pages;
  bool last_page_ended;
  bool complete;
};

TEST(SplitResult, AnOddPageCountIsCompleteAndTrailingLinesAreNot) {
  const std::vector<SplitCase> cases{
      {"even page count", 0, 2, true, true},
      {"odd page count", 62, 3, true, true},
      {"one page", 62, 1, true, true},
      {"lines after the last form feed", 62, 3, false, false},
      {"equal counts but 62", 62, 2, true, false},
      {"empty document", 62, 0, false, false},
      {"file not found", 53, 0, false, false},
  };
  for (const SplitCase& split : cases) {
    SCOPED_TRACE(split.name);
    EXPECT_EQ(split_is_complete(split.status, split.pages, split.last_page_ended), split.complete);
  }
  EXPECT_EQ(report_line(" \r\nVarlosk\r\n.\r\nInput past end of file in module VARLOSK  at "
                        "address 1A4F:01E6\r\n"),
            "Input past end of file in module VARLOSK  at address 1A4F:01E6");
}

struct LayoutCase {
  const char* name;
  std::size_t columns;
  std::size_t lines;
  std::string media;
  std::vector<std::string> values;
};

TEST(PageLayout, EveryLineAndColumnFitsAQuarterInchInside) {
  const std::vector<LayoutCase> cases{
      // Letter: 80.5 columns in 576 points need 10.07 characters to the inch.
      {"letter, 59 lines", 80, 59, "Letter", {"cpi=10.07", "lpi=6", "page-left=18.21"}},
      // 60 lines fill 10 inches at 6 lpi exactly: no room for the filter's rounding.
      {"letter, 60 lines", 80, 60, "na_letter_8.5x11in", {"cpi=10.07", "lpi=6.05"}},
      {"letter, 66 lines", 80, 66, "letter", {"lpi=6.65"}},
      {"a4, 63 lines", 80, 63, "A4", {"cpi=10.37", "lpi=6", "page-left=18.04"}},
      {"a4, 64 lines", 80, 64, "iso_a4_210x297mm,tray1", {"cpi=10.37", "lpi=6.04"}},
      // A line of 100 columns (tabs) is printed whole, smaller.
      {"a4, 100 columns", 100, 40, "A4", {"cpi=12.95", "page-left=18.12"}},
      // Unknown paper: as narrow as A4, as short as Letter.
      {"unknown, 61 lines", 80, 61, "Tabloid", {"cpi=10.37", "lpi=6.15"}},
      {"a5, 40 lines", 80, 40, "A5", {"cpi=15.1", "lpi=6"}},
      {"letter, 150 lines", 80, 150, "Letter", {"lpi=15.05"}},
  };
  for (const LayoutCase& layout : cases) {
    SCOPED_TRACE(layout.name);
    const MediaSize media = media_size(layout.media).value_or(letter_or_a4);
    const PageLayout chosen = layout_for(layout.columns, layout.lines, Paper{media});
    const std::vector<std::string> values = lp_option_values(chosen);
    for (const std::string& value : layout.values) {
      EXPECT_NE(std::find(values.begin(), values.end(), value), values.end())
          << value << " is not in " << ::testing::PrintToString(values);
    }
    for (const char* fixed : {"page-top=36", "page-bottom=36", "wrap=false",
                              "document-format=text/plain;charset=utf-8"}) {
      EXPECT_NE(std::find(values.begin(), values.end(), fixed), values.end()) << fixed;
    }
    // Never closer than 18 points to a side, and the columns asked for fit between.
    EXPECT_GE(chosen.left, 1800);
    EXPECT_EQ(chosen.left, chosen.right);
    const double text_width =
        (static_cast<double>(layout.columns) + 0.5) * 72.0 * 100.0 / chosen.cpi_hundredths;
    EXPECT_LE(text_width, media.width - 36.0);
  }
  EXPECT_EQ(lines_at_ten_to_the_inch(Paper{*media_size("Letter")}), 99u);
  EXPECT_EQ(lines_at_ten_to_the_inch(Paper{*media_size("A4")}), 106u);
}

TEST(PrintMessages, TheTurnOverNamesTheSheetWithoutABackAndThePagesAsked) {
  EXPECT_EQ(turn_over_text({{1, 3, 5}, {2, 4}, ""}, EvenPageOrder::normal),
            "When all 3 sheets are printed, take out the sheet of page 5: it has no back.\n"
            "Turn the other 2 sheets over and put them back in the paper tray, so that\n"
            "page 2, printed first, goes on the back of page 1.\n"
            "Press Enter to print the even pages (2 sheets), or n to stop: ");
  EXPECT_EQ(turn_over_text({{5, 7}, {6, 8}, "5-8"}, EvenPageOrder::reverse),
            "When all 2 sheets are printed, turn the stack over and put it back in the\n"
            "paper tray, so that page 8, printed first, goes on the back of page 7.\n"
            "Press Enter to print the even pages of 5-8 (2 sheets), or n to stop: ");
  EXPECT_EQ(turn_over_text({{1}, {2}, ""}, EvenPageOrder::normal),
            "When the sheet is printed, turn the stack over and put it back in the\n"
            "paper tray, so that page 2, printed first, goes on the back of page 1.\n"
            "Press Enter to print the even pages (1 sheet), or n to stop: ");
  EXPECT_EQ(odd_pass_text({{5, 7}, {6, 8}, "5-8"}),
            "varlosk-print: printing the odd pages of 5-8, 2 sheets\n");
  EXPECT_EQ(even_pass_text({{1, 3, 5}, {2, 4}, ""}),
            "varlosk-print: printing the even pages, 2 sheets\n");
}

} // namespace
} // namespace varlosk::print
