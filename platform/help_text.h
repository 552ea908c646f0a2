#pragma once

// What `--help` and `--version` print, the same on every host but for where the manual is
// and how a line ends.

#include <initializer_list>
#include <string>
#include <string_view>

namespace varlosk {

// Each line shorter than 80 characters, so that none wraps on an 80-column console.
inline constexpr std::string_view help_lines[] = {
    "Usage: varlosk DOCUMENT",
    "",
    "Splits DOCUMENT, a plain-text document whose pages end with form feeds and",
    "whose lines end with CR LF, into its odd pages (1, 3, 5, ...), written to",
    "ODD.TXT, and its even pages (2, 4, 6, ...), written to EVEN.TXT, both in the",
    "current directory.",
    "Every word after the command name is part of the document's name.",
    "",
    "Exit status:",
    "  0        the document's last line ended an even page",
    "  5 to 76  the number of the error reported, such as 53 \"File not found\" or",
    "           62 \"Input past end of file\" (an odd number of pages: the page files",
    "           are complete)",
    "  1        the program could not start",
};

// `manual_lines` say where the manual is, and may add what the host's own run adds.
[[nodiscard]] inline std::string help_text(std::initializer_list<std::string_view> manual_lines,
                                           std::string_view line_end) {
  std::string text;
  for (const std::string_view line : help_lines) {
    text.append(line).append(line_end);
  }
  for (const std::string_view line : manual_lines) {
    text.append(line).append(line_end);
  }
  return text;
}

// `version` is the project's, such as "1.0.0".
[[nodiscard]] inline std::string version_text(std::string_view version, std::string_view line_end) {
  std::string text = "varlosk ";
  text.append(version).append(line_end);
  return text;
}

} // namespace varlosk
