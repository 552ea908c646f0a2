/*
 * Works in two passes, bytes into lines and then lines into sheets. Each line is cut before its
 * tabs are expanded, so a row can be wider than 80 columns.
 */
#include "support/expected_sheets.h"

namespace varlosk::testing {

std::vector<std::vector<std::string>> expected_sheets(const std::string& document) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < document.size(); ++at) {
    if (document[at] == '\r' || document[at] == '\n') {
      lines.push_back(line);
      line.clear();
      if (document[at] == '\r' && at + 1 < document.size() && document[at + 1] == '\n') {
        ++at;
      }
    } else {
      line += document[at];
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  const auto expanded = [](const std::string& text) {
    std::string out;
    for (char byte : text) {
      if (byte == '\t') {
        // After 3 characters a tab adds 5 spaces; at column 8 it adds 8.
        out.append(8 - out.size() % 8, ' ');
      } else {
        out += byte;
      }
    }
    return out;
  };
  std::vector<std::vector<std::string>> sheets(1);
  for (const std::string& whole : lines) {
    const std::string cut = whole.substr(0, 80);
    if (whole.find('\f') == std::string::npos) {
      sheets.back().push_back(expanded(cut));
      continue;
    }
    // A form feed past byte 80 is not in the cut: the whole cut is printed, and the next sheet
    // opens empty.
    const auto form_feed = cut.find('\f');
    sheets.back().push_back(expanded(cut.substr(0, form_feed)));
    sheets.emplace_back();
    if (form_feed != std::string::npos) {
      std::string rest = cut.substr(form_feed + 1);
      std::erase(rest, '\f');
      if (!rest.empty()) {
        sheets.back().push_back(expanded(rest));
      }
    }
  }
  // The last sheet was ended by no form feed, so a document without one yields no sheets.
  sheets.pop_back();
  return sheets;
}

} // namespace varlosk::testing
