#include "print/page_file.h"

#include <algorithm>

namespace varlosk::print {

namespace {

constexpr char form_feed = '\f';
constexpr char line_feed = '\n';

// The lines one sheet's bytes need: one for each line feed, and the one that the form feed
// (or the last line's rest) stands on, where the filter has already started a new sheet
// when the line before it was the sheet's last.
std::size_t sheet_lines(std::string_view sheet) {
  return static_cast<std::size_t>(std::count(sheet.begin(), sheet.end(), line_feed)) + 1;
}

} // namespace

std::string_view printed_part(std::string_view page_file) {
  const auto last_form_feed = page_file.rfind(form_feed);
  if (last_form_feed == std::string_view::npos) {
    return page_file;
  }
  const std::string_view rest = page_file.substr(last_form_feed + 1);
  if (rest.find_first_not_of("\r\n") != std::string_view::npos) {
    return page_file;
  }
  return page_file.substr(0, last_form_feed + 1);
}

SheetCount count_sheets(std::string_view printed) {
  SheetCount count;
  std::size_t start = 0;
  while (start < printed.size()) {
    const auto end = printed.find(form_feed, start);
    const std::string_view sheet = printed.substr(start, end - start);
    if (end == std::string_view::npos &&
        std::all_of(sheet.begin(), sheet.end(), [](char byte) { return byte == '\r'; })) {
      break;
    }
    ++count.sheets;
    count.longest_sheet = std::max(count.longest_sheet, sheet_lines(sheet));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return count;
}

std::size_t form_feed_pages(std::string_view page_file) {
  std::size_t pages = 0;
  bool line_has_form_feed = false;
  bool line_open = false;
  for (char byte : page_file) {
    line_open = true;
    line_has_form_feed = line_has_form_feed || byte == form_feed;
    if (byte == line_feed) {
      pages += line_has_form_feed ? 1 : 0;
      line_has_form_feed = false;
      line_open = false;
    }
  }
  return pages + (line_open && line_has_form_feed ? 1 : 0);
}

bool ends_with_form_feed_line(std::string_view page_file) {
  std::string_view body = page_file;
  if (body.ends_with('\n')) {
    body.remove_suffix(1);
  }
  const auto line_start = body.rfind(line_feed);
  const std::string_view last_line =
      line_start == std::string_view::npos ? body : body.substr(line_start + 1);
  return page_file.empty() || last_line.find(form_feed) != std::string_view::npos;
}

} // namespace varlosk::print
