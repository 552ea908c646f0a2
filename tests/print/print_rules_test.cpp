// varlosk-print's own rules, each fed from a table: the command line in lp's spelling, the
// sheets a page file fills, whether a split is complete, and the layout for the paper.

#include "print/media_size.h"
#include "print/page_file.h"
#include "print/page_layout.h"
#include "print/print_options.h"
#include "print/split_result.h"

#include <gtest/gtest.h>

namespace varlosk::print {
namespace {

struct CommandLineCase {
  std::vector<std::string> arguments;
  // The request's fields, or the usage error's text.
  std::string document;
  std::string destination;
  std::string media;
  EvenPageOrder order = EvenPageOrder::normal;
  std::string error;
};

TEST(PrintCommandLine, TakesLpsSpellingAndNothingElse) {
  const std::vector<CommandLineCase> cases{
      {{"doc.txt"}, "doc.txt", "", "", EvenPageOrder::normal, ""},
      {{"-d", "Office", "doc.txt"}, "doc.txt", "Office", "", EvenPageOrder::normal, ""},
      {{"-dOffice", "doc.txt"}, "doc.txt", "Office", "", EvenPageOrder::normal, ""},
      {{"-o", "media=A4", "doc.txt"}, "doc.txt", "", "A4", EvenPageOrder::normal, ""},
      {{"doc.txt", "-omedia=Letter"}, "doc.txt", "", "Letter", EvenPageOrder::normal, ""},
      // One -o word may hold several options.
      {{"-o", "media=A4 outputorder=reverse", "doc.txt"},
       "doc.txt",
       "",
       "A4",
       EvenPageOrder::reverse,
       ""},
      {{"-o", "outputorder=normal", "doc.txt"}, "doc.txt", "", "", EvenPageOrder::normal, ""},
      // After --, a name that begins with - is a document.
      {{"--", "-d"}, "-d", "", "", EvenPageOrder::normal, ""},
      // --help and --version only alone.
      {{"--help", "doc.txt"}, "", "", "", EvenPageOrder::normal, "unknown option \"--help\""},
      {{}, "", "", "", EvenPageOrder::normal, "no document named"},
      {{"a.txt", "b.txt"}, "", "", "", EvenPageOrder::normal, "more than one document named"},
      {{"doc.txt", "-d"}, "", "", "", EvenPageOrder::normal, "expected a value after \"-d\""},
      {{"-n", "2", "doc.txt"}, "", "", "", EvenPageOrder::normal, "unknown option \"-n\""},
      {{"-o", "sides=two-sided-long-edge", "doc.txt"},
       "",
       "",
       "",
       EvenPageOrder::normal,
       "unknown option \"sides=two-sided-long-edge\" (only -o media=... and "
       "-o outputorder=reverse are taken)"},
      {{"-o", "outputorder=backwards", "doc.txt"},
       "",
       "",
       "",
       EvenPageOrder::normal,
       "bad value for option \"outputorder\": \"backwards\""},
      {{"-o", "media=", "doc.txt"},
       "",
       "",
       "",
       EvenPageOrder::normal,
       "bad value for option \"media\": \"\""},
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
  }
  EXPECT_EQ(std::get<InfoRequest>(parse_command_line({"--help"})), InfoRequest::help);
  EXPECT_EQ(std::get<InfoRequest>(parse_command_line({"--version"})), InfoRequest::version);
}

struct SheetCase {
  const char* name;
  std::string page_file;
  // What goes to the printer, the sheets it fills, and the pages that end with a form-feed
  // line.
  std::string printed;
  SheetCount sheets;
  std::size_t form_feed_pages;
};

TEST(PageFileSheets, OneSheetAFormFeedPageAndTheLinesTheLongestNeeds) {
  const std::vector<SheetCase> cases{
      {"nothing", "", "", {0, 0}, 0},
      // The line end after the last form feed would open an empty sheet.
      {"one page", "a\r\nb\r\n\f\r\n", "a\r\nb\r\n\f", {1, 3}, 1},
      // After the first sheet, the form-feed line's end opens the next one: one line more.
      {"two pages", "a\r\n\f\r\nb\r\n\f\r\n", "a\r\n\f\r\nb\r\n\f", {2, 3}, 2},
      {"form feed at the end of text",
       "a\r\nb\f\r\nc\r\nd\f\r\n",
       "a\r\nb\f\r\nc\r\nd\f",
       {2, 3},
       2},
      {"an empty page between",
       "a\r\n\f\r\n\f\r\nb\r\n\f\r\n",
       "a\r\n\f\r\n\f\r\nb\r\n\f",
       {3, 3},
       3},
      // Text after the last form feed is printed, on a sheet of its own.
      {"text after the last form feed", "a\f\r\ntail\r\n", "a\f\r\ntail\r\n", {2, 3}, 1},
      {"no form feed at all", "a\r\nb\r\n", "a\r\nb\r\n", {1, 3}, 0},
  };
  for (const SheetCase& page_file : cases) {
    SCOPED_TRACE(page_file.name);
    EXPECT_EQ(printed_part(page_file.page_file), page_file.printed);
    EXPECT_EQ(count_sheets(page_file.printed), page_file.sheets);
    EXPECT_EQ(form_feed_pages(page_file.page_file), page_file.form_feed_pages);
  }
}

struct SplitCase {
  const char* name;
  int status;
  std::string odd;
  std::string even;
  bool complete;
};

TEST(SplitResult, AnOddPageCountIsCompleteAndTrailingLinesAreNot) {
  const std::vector<SplitCase> cases{
      {"even page count", 0, "a\f\r\n", "b\f\r\n", true},
      {"odd page count", 62, "a\f\r\nc\f\r\n", "b\f\r\n", true},
      {"one page", 62, "a\f\r\n", "", true},
      {"last page without a form feed", 62, "a\f\r\nc\r\n", "b\f\r\n", false},
      {"lines after the last form feed", 62, "a\f\r\n", "b\f\r\nc\r\n", false},
      {"equal counts but 62", 62, "a\f\r\n", "b\f\r\n", false},
      {"file not found", 53, "", "", false},
  };
  for (const SplitCase& split : cases) {
    SCOPED_TRACE(split.name);
    EXPECT_EQ(split_is_complete(split.status, {split.odd, split.even}), split.complete);
  }
  EXPECT_EQ(report_line(" \r\nVarlosk\r\n.\r\nInput past end of file in module VARLOSK  at "
                        "address 1A4F:01E6\r\n"),
            "Input past end of file in module VARLOSK  at address 1A4F:01E6");
}

struct LayoutCase {
  const char* name;
  std::size_t lines;
  std::string media;
  std::vector<std::string> values;
};

TEST(PageLayout, EightyColumnsAndTheLinesAsked) {
  const std::vector<LayoutCase> cases{
      // Letter: 10 characters to the inch leave 16.2 points a side for 80.5 columns.
      {"letter, 59 lines at 6 lpi",
       59,
       "Letter",
       {"cpi=10", "lpi=6", "page-left=16.2", "page-right=16.2"}},
      // 60 lines fill 10 inches at 6 lpi exactly: no room for the filter's rounding.
      {"letter, 60 lines",
       60,
       "na_letter_8.5x11in",
       {"cpi=10", "lpi=6.05", "page-left=16.2", "page-right=16.2"}},
      {"letter, 66 lines",
       66,
       "letter",
       {"cpi=10", "lpi=6.65", "page-left=16.2", "page-right=16.2"}},
      // A4 is too narrow for 80 columns at 10: 12, centred.
      {"a4, 63 lines", 63, "A4", {"cpi=12", "lpi=6", "page-left=56", "page-right=56"}},
      {"a4, 64 lines",
       64,
       "iso_a4_210x297mm,tray1",
       {"cpi=12", "lpi=6.04", "page-left=56", "page-right=56"}},
      // Unknown paper: as narrow as A4, as short as Letter.
      {"unknown, 61 lines", 61, "Tabloid", {"cpi=12", "lpi=6.15", "page-left=56", "page-right=56"}},
      {"a5, 40 lines", 40, "A5", {"cpi=15", "lpi=6", "page-left=16.8", "page-right=16.8"}},
  };
  for (const LayoutCase& layout : cases) {
    SCOPED_TRACE(layout.name);
    const std::vector<std::string> values =
        lp_option_values(layout_for(layout.lines, media_size(layout.media).value_or(letter_or_a4)));
    for (const std::string& value : layout.values) {
      EXPECT_NE(std::find(values.begin(), values.end(), value), values.end())
          << value << " is not in " << ::testing::PrintToString(values);
    }
    for (const char* fixed :
         {"page-top=36", "page-bottom=36", "wrap=false", "document-format=text/plain"}) {
      EXPECT_NE(std::find(values.begin(), values.end(), fixed), values.end()) << fixed;
    }
  }
}

} // namespace
} // namespace varlosk::print
