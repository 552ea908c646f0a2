#pragma once

// What a request for the program's help or its version prints: the same on every host,
// but for the lines about the host itself and how a line ends.

#include <initializer_list>
#include <string>
#include <string_view>

namespace varlosk {

// The usage: what the program does with its one argument, where the pages go and what the
// exit status tells; then `host_lines` (where the manual is, at least), each line ended by
// `line_end`.
[[nodiscard]] inline std::string usage_text(std::initializer_list<std::string_view> host_lines,
                                            std::string_view line_end) {
  constexpr std::string_view usage[] = {
      "Usage: varlosk DOCUMENT",
      "",
      "Splits DOCUMENT, a plain-text document whose pages end with form feeds and whose",
      "lines end with CR LF, into its odd pages (1, 3, 5, ...) in ODD.TXT and its even",
      "pages (2, 4, 6, ...) in EVEN.TXT, both in the current directory, each line cut to",
      "80 characters. All the words after the program's name make the document's name.",
      "",
      "Exit status: 0 when the document's last line ended an even page; otherwise the",
      "number of the error reported, such as 62 \"Input past end of file\" (an odd number",
      "of pages: the page files are complete) or 53 \"File not found\".",
  };
  std::string text;
  for (const std::string_view line : usage) {
    text.append(line).append(line_end);
  }
  for (const std::string_view line : host_lines) {
    text.append(line).append(line_end);
  }
  return text;
}

// The program's name and `version`, such as "1.0.0".
[[nodiscard]] inline std::string version_text(std::string_view version, std::string_view line_end) {
  std::string text = "Varlosk ";
  text.append(version).append(line_end);
  return text;
}

} // namespace varlosk
