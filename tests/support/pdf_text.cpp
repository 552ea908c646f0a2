/*
 * Reads what a PDF shows by running poppler's tools and parsing their output. page_words() turns
 * the box listing into words with positions, and glyph_lines() sorts those into rows with each
 * glyph at a fixed-pitch column. GlyphMap runs both over the calibration page and pairs the glyph
 * at each position with the character calibration_characters() has there, so calibration_text()
 * and the constructor must keep the same order and line length. pdf_page_lines() then translates
 * other PDFs through that map, while as_shown() gives an expected line the same blanks and
 * trimming.
 */
#include "support/pdf_text.h"

#include "platform/code_page_437.h"
#include "platform/utf8.h"
#include "support/private_cupsd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace varlosk::testing {

namespace {

// A box of the listing, y growing downwards. The text is held decoded, one element a glyph,
// because the pitch and the columns are worked out from its length.
struct Word {
  double x_min = 0;
  double y_min = 0;
  double x_max = 0;
  double y_max = 0;
  std::u32string glyphs;
};

// The words stay in the listing's order here; glyph_lines() sorts a copy of its own.
struct PageWords {
  double width = 0;
  double height = 0;
  std::vector<Word> words;
};

// The blank before the name keeps it from matching the tail of a longer one. The 3 added to the
// name's length skips that blank, the equals sign and the opening quote. A missing attribute gives
// an empty string, which atof turns into 0.
std::string attribute(const std::string& tag, const std::string& name) {
  const auto start = tag.find(" " + name + "=\"");
  if (start == std::string::npos) {
    return {};
  }
  const auto value = start + name.size() + 3;
  return tag.substr(value, tag.find('"', value) - value);
}

// One pass from left to right, never looking again at what it has written: "&amp;lt;" gives
// "&lt;", not "<". An ampersand that starts none of the five entities is copied as it is.
std::string unescaped(const std::string& text) {
  static const std::vector<std::pair<std::string, char>> entities{
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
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
    const int extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three further
    // bytes. The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3f >> extra);
    // The second condition stops at the end of a text cut inside a sequence.
    for (int next = 1; next <= extra && at + next < text.size(); ++next) {
      code = (code << 6) | (static_cast<unsigned char>(text[at + next]) & 0x3f);
    }
    decoded += code;
    at += static_cast<std::size_t>(extra) + 1;
  }
  return decoded;
}

// The words of each page of pdftotext's box listing.
std::vector<PageWords> page_words(const std::string& pdf) {
  const CommandResult listing = run_command({"pdftotext", "-bbox-layout", pdf, "-"});
  std::vector<PageWords> pages;
  const std::string& text = listing.output;
  std::size_t at = 0;
  for (;;) {
    // Whichever tag comes first in the listing is taken next, so each word lands in the page
    // opened last before it.
    const auto page = text.find("<page ", at);
    const auto word = text.find("<word ", at);
    if (word == std::string::npos && page == std::string::npos) {
      break;
    }
    if (page != std::string::npos && (word == std::string::npos || page < word)) {
      const std::string tag = text.substr(page, text.find('>', page) - page);
      pages.push_back({std::atof(attribute(tag, "width").c_str()),
                       std::atof(attribute(tag, "height").c_str()),
                       {}});
      at = page + 1;
      continue;
    }
    const auto tag_end = text.find('>', word);
    const auto close = text.find("</word>", tag_end);
    // A word cut short, or one before the first page tag, ends the walk; what was read until then
    // is still returned.
    if (tag_end == std::string::npos || close == std::string::npos || pages.empty()) {
      break;
    }
    const std::string tag = text.substr(word, tag_end - word);
    pages.back().words.push_back(
        {std::atof(attribute(tag, "xMin").c_str()), std::atof(attribute(tag, "yMin").c_str()),
         std::atof(attribute(tag, "xMax").c_str()), std::atof(attribute(tag, "yMax").c_str()),
         utf8_decoded(unescaped(text.substr(tag_end + 1, close - tag_end - 1)))});
    at = close;
  }
  return pages;
}

// The page's lines as glyph runs, each glyph at its column from the line's first glyph
// (a column with no glyph is U+0020).
std::vector<std::u32string> glyph_lines(std::vector<Word> words) {
  // Heights are compared in tenths of a point, so words at 100.02 and 100.04 count as one row and
  // are ordered by x. The grouping below rounds the same way and relies on the words of a row
  // being adjacent.
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::lround(a.y_min * 10) != std::lround(b.y_min * 10) ? a.y_min < b.y_min
                                                                  : a.x_min < b.x_min;
  });
  // The text is in one fixed-pitch font: the pitch is the usual advance of the longer
  // words, since the box of a word of one or two glyphs may be its ink's.
  std::vector<double> advances;
  for (const Word& word : words) {
    if (word.glyphs.size() >= 3) {
      advances.push_back((word.x_max - word.x_min) / static_cast<double>(word.glyphs.size()));
    }
  }
  std::sort(advances.begin(), advances.end());
  std::vector<std::u32string> lines;
  long line_key = 0;
  double line_start = 0;
  for (const Word& word : words) {
    if (word.glyphs.empty()) {
      continue;
    }
    // The median of the longer words' advances, so that a few odd boxes do not shift the columns.
    // Only a page without a word of three glyphs falls back to each word's own width.
    const double advance = advances.empty()
                               ? (word.x_max - word.x_min) / static_cast<double>(word.glyphs.size())
                               : advances[advances.size() / 2];
    if (lines.empty() || std::lround(word.y_min * 10) != line_key) {
      lines.emplace_back();
      line_key = std::lround(word.y_min * 10);
      line_start = word.x_min;
    }
    // With a pitch of 7.2 and a row starting at 72, a word at 100.8 goes to column 28.8 / 7.2 = 4.
    // The sort puts the row's leftmost word first, so the difference is never negative.
    const auto column = static_cast<std::size_t>(std::lround((word.x_min - line_start) / advance));
    std::u32string& line = lines.back();
    if (line.size() < column) {
      line.resize(column, U' ');
    }
    // Cuts the row back when rounding puts the word inside the one before it: with 5 glyphs in the
    // row and column 4, the fifth gives way. The word then always starts at its own column.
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

// Short enough a line for any layout.
constexpr std::size_t calibration_line = 47;

// The order is fixed, since GlyphMap finds a character by its position alone. The blank is left
// out because a gap cannot be told from a glyph that looks empty; the "A B" line covers it. With a
// table of 256 entries this makes 94 + 31 + 129 + 1 = 255 characters.
std::u32string calibration_characters() {
  std::u32string characters;
  for (char32_t character = U'!'; character <= U'~'; ++character) {
    characters += character;
  }
  for (std::size_t byte = 1; byte < code_page_437.size(); ++byte) {
    if (byte < 32 || byte >= 127) {
      characters += code_page_437[byte];
    }
  }
  return characters + U'\uFFFD';
}

std::string calibration_text() {
  const std::u32string characters = calibration_characters();
  std::string text;
  for (std::size_t index = 0; index < characters.size(); ++index) {
    utf8::append(text, characters[index]);
    if (index % calibration_line == calibration_line - 1) {
      text += "\n";
    }
  }
  // The first line break ends the last, partly filled line, so "A B" always has a line to itself.
  return text + "\nA B\n";
}

GlyphMap::GlyphMap(const std::string& calibration_pdf) {
  const std::u32string characters = calibration_characters();
  const auto pages = page_words(calibration_pdf);
  const auto lines = pages.empty() ? std::vector<std::u32string>{} : glyph_lines(pages[0].words);
  // Rounded up: 255 characters take (255 + 46) / 47 = 6 lines, the last of them with 20.
  const std::size_t text_lines = (characters.size() + calibration_line - 1) / calibration_line;
  std::u32string glyphs;
  for (std::size_t line = 0; line < text_lines && line < lines.size(); ++line) {
    // A line whose last glyphs are blanks is shorter in the listing.
    std::u32string shown = lines[line];
    const std::size_t wanted =
        std::min(calibration_line, characters.size() - line * calibration_line);
    shown.resize(std::max(shown.size(), wanted), U' ');
    glyphs += shown;
  }
  // A single glyph lost or added would shift every pairing after it, so any mismatch leaves the
  // map empty and sets failure_. The row of 3 is "A B".
  if (lines.size() != text_lines + 1 || glyphs.size() != characters.size() ||
      lines.back().size() != 3) {
    failure_ = "the calibration page does not show " + std::to_string(characters.size()) +
               " glyphs in " + std::to_string(text_lines) + " lines and 3 in one more";
    return;
  }
  std::map<char32_t, int> uses;
  for (char32_t glyph : glyphs) {
    ++uses[glyph];
  }
  // Sorts the characters into three kinds: shown as a blank, which as_shown() needs; shown by a
  // glyph of their own, which can be mapped back; and sharing a glyph, which are left out because
  // the glyph does not tell which one was meant.
  for (std::size_t index = 0; index < characters.size(); ++index) {
    if (glyphs[index] == U' ') {
      unseen_ += characters[index];
    } else if (uses[glyphs[index]] == 1) {
      utf8::append(characters_[glyphs[index]], characters[index]);
    }
  }
  // Position 1 of "A B" is whatever the listing gives for a blank.
  characters_[lines.back()[1]] = " ";
}

std::string GlyphMap::as_shown(const std::string& line) const {
  std::string shown;
  for (char32_t character : utf8_decoded(line)) {
    utf8::append(shown, unseen_.find(character) != std::u32string::npos ? U' ' : character);
  }
  return trimmed(shown);
}

std::optional<std::string> GlyphMap::character(char32_t glyph) const {
  const auto found = characters_.find(glyph);
  return found == characters_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::vector<PdfTextExtent> pdf_text_extents(const std::string& pdf) {
  std::vector<PdfTextExtent> extents;
  for (const PageWords& page : page_words(pdf)) {
    if (page.words.empty()) {
      continue;
    }
    // Left and top start at the far edges and right and bottom at 0, so the first word replaces
    // all four unless it lies off the paper.
    PdfTextExtent extent{page.width, page.height, page.width, page.height, 0, 0};
    for (const Word& word : page.words) {
      extent.left = std::min(extent.left, word.x_min);
      extent.top = std::min(extent.top, word.y_min);
      extent.right = std::max(extent.right, word.x_max);
      extent.bottom = std::max(extent.bottom, word.y_max);
    }
    extents.push_back(extent);
  }
  return extents;
}

std::optional<int> pdf_page_count(const std::string& pdf) {
  const CommandResult info = run_command({"pdfinfo", pdf});
  // The line break in the label ties it to the start of a line, so a title containing "Pages:"
  // does not match. The 7 below skips the break and the label, and atoi passes over the padding.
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
    for (const std::u32string& glyphs : glyph_lines(words.words)) {
      std::string line;
      for (char32_t glyph : glyphs) {
        // A gap filled in by glyph_lines() is no glyph, so it is never looked up in the map and
        // cannot become "?".
        if (glyph == U' ') {
          line += ' ';
        } else if (map == nullptr) {
          utf8::append(line, glyph);
        } else {
          line += map->character(glyph).value_or("?");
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
