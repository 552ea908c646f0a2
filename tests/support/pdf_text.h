#pragma once

// What a PDF of the print system's text filter shows, read back with poppler's tools. The
// filter embeds its font without a map from glyphs to characters, so pdftotext gives glyph
// numbers for text: a calibration page of known characters, printed the same way, gives
// the map back.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varlosk::testing {

// The printable ASCII characters, then a line "A B" for the blank: the calibration page.
std::string calibration_text();

class GlyphMap {
public:
  // Learnt from the PDF of calibration_text(); the error's text in failure() otherwise.
  explicit GlyphMap(const std::string& calibration_pdf);

  [[nodiscard]] const std::string& failure() const { return failure_; }
  // A text line as the PDF shows it: a character whose glyph pdftotext takes for a blank
  // is one there too.
  [[nodiscard]] std::string as_shown(const std::string& line) const;
  [[nodiscard]] std::optional<char> character(char32_t glyph) const;

private:
  std::map<char32_t, char> characters_;
  std::string unseen_;
  std::string failure_;
};

// The number of pages pdfinfo reports; none when it cannot read the file.
std::optional<int> pdf_page_count(const std::string& pdf);

// Each page's text lines, top to bottom, blanks at either end dropped and blank lines left
// out; a glyph the map does not know is "?". With no map, glyph numbers below 128 as they
// are.
std::vector<std::vector<std::string>> pdf_page_lines(const std::string& pdf, const GlyphMap* map);

} // namespace varlosk::testing
