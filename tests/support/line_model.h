#pragma once

// A small model of the document's line format, written apart from the run-time's reader:
// the lines a document yields, and the page files a run makes of them.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varlosk::testing {

inline constexpr char nul = 0;
inline constexpr char line_feed = 10;
inline constexpr char carriage_return = 13;
inline constexpr char form_feed = 12;
inline constexpr char ctrl_z = 26;

// The lines, without their line ends. A disk file ends at its first Ctrl-Z; a character
// device only where its bytes end.
inline std::vector<std::string> model_lines(std::string_view bytes, bool char_device) {
  const std::size_t end = char_device ? bytes.size() : std::min(bytes.find(ctrl_z), bytes.size());
  std::vector<std::string> lines;
  std::size_t next = 0;
  while (next < end) {
    std::string line;
    char byte = bytes[next++];
    for (;;) {
      if (byte == carriage_return) {
        if (next < end && bytes[next] == line_feed) {
          ++next;
        }
        break;
      }
      if (byte == line_feed) {
        // LFs are characters, and so is whatever follows them but a NUL, a CR included.
        line += line_feed;
        while (next < end && bytes[next] == line_feed) {
          line += line_feed;
          ++next;
        }
        if (next == end) {
          break;
        }
        byte = bytes[next++];
        if (byte != nul) {
          line += byte;
        }
      } else if (byte != nul) {
        line += byte;
      }
      if (next == end) {
        break;
      }
      byte = bytes[next++];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

struct ModelRun {
  std::string odd;
  std::string even;
  bool normal_end = false;
  std::size_t pairs_begun = 0;
};

// Every line cut to 80 characters and ended with CR LF, into ODD.TXT and EVEN.TXT in turn,
// switching after each line that holds a form feed anywhere.
inline ModelRun model_split(const std::vector<std::string>& lines) {
  ModelRun run;
  std::size_t pages_ended = 0;
  for (const std::string& line : lines) {
    (pages_ended % 2 == 0 ? run.odd : run.even) += line.substr(0, 80) + "\r\n";
    if (line.find(form_feed) != std::string::npos) {
      ++pages_ended;
    }
  }
  const bool ends_on_page_end = !lines.empty() && lines.back().find(form_feed) != std::string::npos;
  run.normal_end = ends_on_page_end && pages_ended % 2 == 0;
  run.pairs_begun = run.normal_end ? pages_ended / 2 : pages_ended / 2 + 1;
  return run;
}

} // namespace varlosk::testing
