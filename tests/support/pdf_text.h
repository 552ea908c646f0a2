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

// The characters whose glyphs the map learns: printable ASCII, the PC's code page 437
// (its shapes for the control bytes included) and U+FFFD, the replacement mark.
std::u32string calibration_characters();
// Those characters in lines of 47, then a line "A B" for the blank, in UTF-8: the
// calibration page.
std::string calibration_text();

class GlyphMap {
public:
  // Learnt from the PDF of calibration_text(); the error's text in failure() otherwise.
  explicit GlyphMap(const std::string& calibration_pdf);

  [[nodiscard]] const std::string& failure() const { return failure_; }
  // A text line (UTF-8) as the PDF shows it: a character whose glyph pdftotext takes for a
  // blank is one there too, and blanks at either end are dropped.
  [[nodiscard]] std::string as_shown(const std::string& line) const;
  // The character (UTF-8) of a glyph; none for a glyph the calibration page did not show,
  // or showed for two characters.
  [[nodiscard]] std::optional<std::string> character(char32_t glyph) const;

private:
  std::map<char32_t, std::string> characters_;
  std::u32string unseen_;
  std::string failure_;
};

// Where a page's text lies on its paper, in points from the paper's top left corner.
struct PdfTextExtent {
  double paper_width = 0;
  double paper_height = 0;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// For each page that shows text, where it lies.
std::vector<PdfTextExtent> pdf_text_extents(const std::string& pdf);

// The number of pages pdfinfo reports; none when it cannot read the file.
std::optional<int> pdf_page_count(const std::string& pdf);

// Each page's text lines (UTF-8), top to bottom, blanks at either end dropped and blank
// lines left out; a glyph the map does not know is "?". With no map, the characters the PDF
// itself names (a PDF of a Windows program's pages names them).
std::vector<std::vector<std::string>> pdf_page_lines(const std::string& pdf, const GlyphMap* map);

} // namespace varlosk::testing
