/*
 * The text lines of a PDF are rebuilt here from the word boxes that pdftotext lists. page_words
 * cuts the listing into pages and words, glyph_lines sorts the words by position and sets each at
 * its column, and pdf_page_lines turns glyphs into characters. A GlyphMap is learnt from a PDF of
 * calibration_text(), whose line lengths its constructor relies on, so the two must change
 * together. Columns are computed from glyph widths, which suits fixed-width type only.
 */
#include "support/pdf_text.h"

#include "support/private_cupsd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace varlosk::testing {

namespace {

// Positions are as pdftotext lists them, with y growing down the page. Lines are told apart by
// y_min alone, so the lower edge is not kept.
struct Word {
  double x_min = 0;
  double y_min = 0;
  double x_max = 0;
  std::u32string glyphs;
};

std::string attribute(const std::string& tag, const std::string& name) {
  // The blank in front keeps a name from matching the end of a longer one. The value begins after
  // blank, name, equals sign and quote: 4 + 3 = 7 characters on for xMin. A missing attribute
  // gives an empty string, which atof reads as 0.
  const auto start = tag.find(" " + name + "=\"");
  if (start == std::string::npos) {
    return {};
  }
  const auto value = start + name.size() + 3;
  return tag.substr(value, tag.find('"', value) - value);
}

std::string unescaped(const std::string& text) {
  static const std::vector<std::pair<std::string, char>> entities{
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    // The scan goes on behind a replaced entity, so "&amp;lt;" becomes "&lt;" and not "<". An
    // ampersand that begins none of these is kept.
    for (const auto& [entity, character] : entities) {
      if (text.compare(at, entity.size(), entity) == 0) {
        plain += character;
        at += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      plain += text[at++];
    }
  }
  return plain;
}

std::u32string utf8_decoded(const std::string& text) {
  std::u32string decoded;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte tells how many bytes follow, and the mask keeps its own bits. For 0xC3 0xA9,
    // one byte follows, 0xC3 & 0x1f is 3, and (3 << 6) | 0x29 gives U+00E9.
    const int extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
    char32_t code = extra == 0 ? lead : lead & (0x3f >> extra);
    for (int next = 1; next <= extra && at + next < text.size(); ++next) {
      code = (code << 6) | (static_cast<unsigned char>(text[at + next]) & 0x3f);
    }
    decoded += code;
    at += static_cast<std::size_t>(extra) + 1;
  }
  return decoded;
}

// The words of each page of pdftotext's box listing.
std::vector<std::vector<Word>> page_words(const std::string& pdf) {
  const CommandResult listing = run_command({"pdftotext", "-bbox-layout", pdf, "-"});
  std::vector<std::vector<Word>> pages;
  const std::string& text = listing.output;
  std::size_t at = 0;
  for (;;) {
    const auto page = text.find("<page ", at);
    const auto word = text.find("<word ", at);
    if (word == std::string::npos && page == std::string::npos) {
      break;
    }
    // Tags are taken in the order of the listing, so a word goes to the page opened last. A page
    // without words keeps its empty entry, and the pages after it their index.
    if (page != std::string::npos && (word == std::string::npos || page < word)) {
      pages.emplace_back();
      at = page + 1;
      continue;
    }
    const auto tag_end = text.find('>', word);
    const auto close = text.find("</word>", tag_end);
    // A cut-off word, or one before any page, ends the reading with what has been gathered.
    if (tag_end == std::string::npos || close == std::string::npos || pages.empty()) {
      break;
    }
    const std::string tag = text.substr(word, tag_end - word);
    pages.back().push_back(
        {std::atof(attribute(tag, "xMin").c_str()), std::atof(attribute(tag, "yMin").c_str()),
         std::atof(attribute(tag, "xMax").c_str()),
         utf8_decoded(unescaped(text.substr(tag_end + 1, close - tag_end - 1)))});
    at = close;
  }
  return pages;
}

// The page's lines as glyph runs, each glyph at its column from the line's first glyph
// (a column with no glyph is U+0020).
std::vector<std::u32string> glyph_lines(std::vector<Word> words) {
  // Tops are compared in tenths of a unit, so that tiny differences do not split a line: 99.98 and
  // 100.02 both round to 1000, and x_min decides.
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::lround(a.y_min * 10) != std::lround(b.y_min * 10) ? a.y_min < b.y_min
                                                                  : a.x_min < b.x_min;
  });
  std::vector<std::u32string> lines;
  long line_key = 0;
  double line_start = 0;
  for (const Word& word : words) {
    if (word.glyphs.empty()) {
      continue;
    }
    // The width of one glyph comes from the word's own box. In a line that starts at 72, a word of
    // 6 glyphs from 72 to 108 has an advance of 6, and a word at 120 begins at column 48 / 6 = 8,
    // after two blanks.
    const double advance = (word.x_max - word.x_min) / static_cast<double>(word.glyphs.size());
    if (lines.empty() || std::lround(word.y_min * 10) != line_key) {
      lines.emplace_back();
      line_key = std::lround(word.y_min * 10);
      line_start = word.x_min;
    }
    const auto column = static_cast<std::size_t>(std::lround((word.x_min - line_start) / advance));
    std::u32string& line = lines.back();
    if (line.size() < column) {
      line.resize(column, U' ');
    }
    // Where a word begins before the end of the previous one, the overlap is cut off, so the later
    // word keeps its column.
    line.resize(column);
    line += word.glyphs;
  }
  return lines;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// The printable characters in two lines of 47, short enough for any layout.
constexpr std::size_t calibration_line = 47;

std::string calibration_text() {
  std::string text;
  for (char character = '!'; character <= '~'; ++character) {
    text += character;
    // The break follows the 47th character, 'O' (33 + 46 = 79), which leaves 47 for the second
    // line.
    if (character == '!' + calibration_line - 1) {
      text += "\r\n";
    }
  }
  // The blank stands between two letters because at the end of a line it would leave no trace.
  return text + "\r\nA B\r\n";
}

GlyphMap::GlyphMap(const std::string& calibration_pdf) {
  const auto pages = page_words(calibration_pdf);
  const auto lines = pages.empty() ? std::vector<std::u32string>{} : glyph_lines(pages[0]);
  const std::size_t printable = '~' - '!' + 1;
  // A glyph's character is told by its position alone, so the counts must match first: 126 - 33 +
  // 1 = 94 glyphs in two lines, then the 3 of "A B".
  if (lines.size() != 3 || lines[0].size() + lines[1].size() != printable || lines[2].size() != 3) {
    failure_ = "the calibration page does not show " + std::to_string(printable) +
               " glyphs in 2 lines and 3 in a third";
    return;
  }
  const std::u32string glyphs = lines[0] + lines[1];
  for (std::size_t index = 0; index < printable; ++index) {
    const char character = static_cast<char>('!' + index);
    // No word covered this column, so the character was printed but its glyph is not in the
    // listing.
    if (glyphs[index] == U' ') {
      unseen_ += character;
    } else {
      characters_[glyphs[index]] = character;
    }
  }
  // This is the blank's own glyph, or U+0020 where the listing left a gap.
  characters_[lines[2][1]] = ' ';
}

std::string GlyphMap::as_shown(const std::string& line) const {
  std::string shown = line;
  for (char& character : shown) {
    if (unseen_.find(character) != std::string::npos) {
      character = ' ';
    }
  }
  // Trimming comes last, since an unseen character at either end has only now become a blank.
  return trimmed(shown);
}

std::optional<char> GlyphMap::character(char32_t glyph) const {
  const auto found = characters_.find(glyph);
  return found == characters_.end() ? std::nullopt : std::optional<char>(found->second);
}

std::optional<int> pdf_page_count(const std::string& pdf) {
  const CommandResult info = run_command({"pdfinfo", pdf});
  // The line feed ties the label to the start of a line and counts among the 7 characters skipped
  // below; atoi passes over the blanks before the number.
  const auto label = info.output.find("\nPages:");
  if (info.status != 0 || label == std::string::npos) {
    return std::nullopt;
  }
  return std::atoi(info.output.c_str() + label + 7);
}

std::vector<std::vector<std::string>> pdf_page_lines(const std::string& pdf, const GlyphMap* map) {
  std::vector<std::vector<std::string>> pages;
  for (const auto& words : page_words(pdf)) {
    std::vector<std::string>& page = pages.emplace_back();
    for (const std::u32string& glyphs : glyph_lines(words)) {
      std::string line;
      for (char32_t glyph : glyphs) {
        // glyph_lines fills empty columns with U+0020, which the map need not hold.
        if (glyph == U' ') {
          line += ' ';
        } else if (map == nullptr) {
          line += glyph < 128 ? static_cast<char>(glyph) : '?';
        } else {
          line += map->character(glyph).value_or('?');
        }
      }
      if (!trimmed(line).empty()) {
        page.push_back(trimmed(line));
      }
    }
  }
  return pages;
}

} // namespace varlosk::testing
