/*
 * Cuts the two page files back into the document's pages, turns each page into the lines its sheet
 * prints, and joins the sheets into one text. document_pages comes first and sees to it that a
 * page has at least one line and ends with CR LF; page_sheet and its helpers rely on that without
 * checking. The pages are views, so the page files' text must outlive them.
 */
#include "print/sheets.h"

#include "platform/code_page_437.h"
#include "platform/utf8.h"
#include "split/page_rule.h"

#include <algorithm>

namespace varlosk::print {

namespace {

constexpr std::string_view line_end = "\r\n";
constexpr std::size_t tab_stop = 8;
constexpr char32_t tab = U'\t';
constexpr char32_t page_end = static_cast<unsigned char>(page_rule::page_end);

// The pages of one page file, taken from its front: `lines` lines each.
bool take_page(std::string_view& page_file, std::size_t lines, std::string_view& page) {
  std::size_t end = 0;
  for (std::size_t line = 0; line < lines; ++line) {
    const auto found = page_file.find(line_end, end);
    if (found == std::string_view::npos) {
      return false;
    }
    end = found + line_end.size();
  }
  page = page_file.substr(0, end);
  page_file.remove_prefix(end);
  return true;
}

// The last line of a page, without its CR LF.
std::string_view last_line(std::string_view page) {
  // A page of one line has no earlier CR LF and is returned whole: "a", CR LF, "b", CR LF gives
  // "b".
  page.remove_suffix(line_end.size());
  const auto before = page.rfind(line_end);
  return before == std::string_view::npos ? page : page.substr(before + line_end.size());
}

std::vector<std::string_view> page_lines(std::string_view page) {
  std::vector<std::string_view> lines;
  while (!page.empty()) {
    const auto end = page.find(line_end);
    lines.push_back(page.substr(0, end));
    page.remove_prefix(end + line_end.size());
  }
  return lines;
}

bool is_control(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

} // namespace

std::optional<std::vector<std::string_view>>
document_pages(std::string_view odd_pages, std::string_view even_pages,
               const std::vector<std::size_t>& page_lines) {
  std::vector<std::string_view> pages(page_lines.size());
  for (std::size_t index = 0; index < page_lines.size(); ++index) {
    // Index 0 is page 1, so even indexes take from the odd file. take_page shortens the view it is
    // given, which leaves each file's next page at its front.
    std::string_view& page_file = index % 2 == 0 ? odd_pages : even_pages;
    if (page_lines[index] == 0 || !take_page(page_file, page_lines[index], pages[index])) {
      return std::nullopt;
    }
  }
  // Lines left over mean that the counts and the page files do not belong together.
  if (!odd_pages.empty() || !even_pages.empty()) {
    return std::nullopt;
  }
  return pages;
}

PrintedLine printed_line(std::u32string_view characters) {
  PrintedLine line;
  line.text.reserve(characters.size());
  for (char32_t character : characters) {
    if (character == tab) {
      // From column 3 the next stop is 8, which takes 5 blanks; from column 8 it is 16, so a tab
      // on a stop still moves on.
      const std::size_t next_stop = (line.columns / tab_stop + 1) * tab_stop;
      line.text.append(next_stop - line.columns, ' ');
      line.columns = next_stop;
      continue;
    }
    if (is_control(character)) {
      character = character <= 0x7F ? code_page_437[character] : replacement_character;
    }
    utf8::append(line.text, character);
    ++line.columns;
  }
  return line;
}

Sheet page_sheet(const std::vector<std::string_view>& pages, std::size_t index,
                 const CharacterSet& character_set) {
  Sheet sheet;
  if (index > 0) {
    std::u32string carried = character_set.decode(last_line(pages[index - 1]));
    const auto form_feed = carried.find(page_end);
    if (form_feed != std::u32string::npos) {
      // A previous last line of A, form feed, B, form feed, C leaves "BC" to open this sheet. With
      // nothing behind the form feed no line is added, not even a blank one.
      carried.erase(0, form_feed + 1);
      std::erase(carried, page_end);
      if (!carried.empty()) {
        sheet.lines.push_back(printed_line(carried));
      }
    }
  }
  const std::vector<std::string_view> lines = page_lines(pages[index]);
  for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
    sheet.lines.push_back(printed_line(character_set.decode(lines[line])));
  }
  const std::u32string last = character_set.decode(lines.back());
  // Without a form feed, find gives npos and the whole line is printed. A line that starts with
  // one adds nothing to the sheet.
  const std::u32string_view head = std::u32string_view(last).substr(0, last.find(page_end));
  if (!head.empty()) {
    sheet.lines.push_back(printed_line(head));
  }
  return sheet;
}

std::string filter_text(const std::vector<Sheet>& sheets) {
  std::string text;
  for (const Sheet& sheet : sheets) {
    // Lines a and b on one sheet and c on the next give a, newline, b, form feed, c, form feed. A
    // sheet without lines still gives its form feed and so keeps its place.
    for (std::size_t line = 0; line < sheet.lines.size(); ++line) {
      if (line > 0) {
        text += '\n';
      }
      text += sheet.lines[line].text;
    }
    // Right after the last line: a line end there would take a line of the next sheet.
    text += static_cast<char>(page_end);
  }
  return text;
}

} // namespace varlosk::print
