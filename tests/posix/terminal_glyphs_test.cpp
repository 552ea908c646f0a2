// The PC's code page 437 on a terminal's character set, and the terminal's answer to a
// cursor-position request.

#include "platform/posix/cursor_report.h"
#include "platform/posix/glyphs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::posix {
namespace {

// Sixteen bytes a row, 00h to FFh, as the PC draws them.
constexpr std::string_view pc_rows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// The UTF-8 characters of `text`, one string each.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> split;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    split.emplace_back(text.substr(at, length));
    at += length;
  }
  return split;
}

std::vector<std::string> pc_glyphs_in_utf8() {
  std::vector<std::string> glyphs;
  for (const std::string_view row : pc_rows) {
    const std::vector<std::string> row_glyphs = characters(row);
    EXPECT_EQ(row_glyphs.size(), 16U) << row;
    glyphs.insert(glyphs.end(), row_glyphs.begin(), row_glyphs.end());
  }
  return glyphs;
}

TEST(CodePage437Glyphs, EveryByteOnUtf8IsThePcShape) {
  const GlyphTable table = code_page_437_glyphs("UTF-8");
  const std::vector<std::string> expected = pc_glyphs_in_utf8();
  ASSERT_EQ(expected.size(), 256U);
  for (std::size_t byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(table[byte], expected[byte]) << "byte " << byte;
  }
}

TEST(CodePage437Glyphs, AsciiKeepsPrintableBytesAndMarksTheRestMissing) {
  const char* const codesets[] = {
      "ANSI_X3.4-1968",
      // iconv replaces what ASCII lacks ("e" for 130, an e with an acute) and counts it,
      // as some hosts' iconv does for every byte without a counterpart.
      "ANSI_X3.4-1968//TRANSLIT",
      // A character set that iconv does not know is taken for the C locale's.
      "NO-SUCH-CHARACTER-SET",
  };
  for (const char* codeset : codesets) {
    const GlyphTable table = code_page_437_glyphs(codeset);
    EXPECT_EQ(table[0], " ") << codeset;
    for (std::size_t byte = 1; byte < 256; ++byte) {
      const bool printable = byte >= 32 && byte < 127;
      const std::string expected = printable ? std::string(1, static_cast<char>(byte)) : "?";
      EXPECT_EQ(table[byte], expected) << codeset << ", byte " << byte;
    }
  }
}

TEST(CodePage437Glyphs, Latin1ShowsWhatItHasAndMarksTheRest) {
  const GlyphTable table = code_page_437_glyphs("ISO-8859-1");
  struct Case {
    std::size_t byte;
    std::string_view glyph;
  };
  const Case cases[] = {
      {0, " "},      {1, "?"},   // ☺ is not in Latin-1
      {20, "\xB6"},              // ¶
      {21, "\xA7"},              // §
      {65, "A"},     {127, "?"}, // ⌂
      {130, "\xE9"},             // é
      {176, "?"},                // ░
      {225, "\xDF"},             // ß
      {248, "\xB0"},             // °
      {255, "\xA0"},             // no-break space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table[c.byte], c.glyph) << "byte " << c.byte;
  }
}

TEST(CodePage437Glyphs, AnUnknownCharacterSetIsTakenForAscii) {
  const GlyphTable table = code_page_437_glyphs("NO-SUCH-CHARACTER-SET");
  EXPECT_EQ(table[0], " ");
  EXPECT_EQ(table['A'], "A");
  EXPECT_EQ(table[1], "?");
  EXPECT_EQ(table[176], "?");
}

TEST(CursorReport, FoundAmongTypedKeys) {
  struct Case {
    std::string_view input;
    std::optional<CursorReport> report;
  };
  const Case cases[] = {
      {"\x1b[12;40R", CursorReport{11, 39, 0, 8}},
      {"ab\x1b[1;1Rcd", CursorReport{0, 0, 2, 6}},
      {"\x1b\x1b[3;4R", CursorReport{2, 3, 1, 6}}, // an Escape key typed first
      {"\x1b[3;4", std::nullopt},                  // not all there yet
      {"\x1b[;4R", std::nullopt},
      {"\x1b[3;R", std::nullopt},
      {"\x1b[0;4R", std::nullopt}, // rows count from 1
      {"\x1b[3:4R", std::nullopt},
      {"\x1b[A\x1b[25;80R", CursorReport{24, 79, 3, 8}}, // a cursor key first
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_cursor_report(c.input), c.report)
        << testing::PrintToString(std::string(c.input));
  }
}

} // namespace
} // namespace varlosk::posix
