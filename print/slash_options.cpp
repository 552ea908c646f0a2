/*
 * Reads slash switches and one document name into a PrintRequest, or stops at the first bad word
 * with a UsageError. The number of documents is checked last, so a bad switch is told before a
 * missing document.
 */
#include "print/slash_options.h"

#include <cctype>

namespace varlosk::print {

ParsedCommandLine parse_slash_command_line(const std::vector<std::string>& arguments) {
  PrintRequest request;
  std::vector<std::string> documents;
  for (const std::string& word : arguments) {
    // A lone "/" counts as a document, while a longer word that starts with a slash is always
    // taken as a switch.
    if (word.size() < 2 || word[0] != '/') {
      documents.push_back(word);
      continue;
    }
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[1])));
    const bool has_value = word.size() > 2 && word[2] == ':';
    const std::string value = has_value ? word.substr(3) : std::string();
    // R takes no value: "/R:x" falls through to the unknown switches.
    if (letter == 'R' && word.size() == 2) {
      request.even_page_order = EvenPageOrder::reverse;
      continue;
    }
    if (letter != 'D' && letter != 'P' && letter != 'C') {
      return UsageError{"unknown switch \"" + word + "\""};
    }
    // Both "/P" and "/P:" end here, and so does "/P5", which lacks the colon.
    if (value.empty()) {
      return UsageError{"expected a value, as in /" + std::string(1, letter) + ":" +
                        (letter == 'D'   ? "LaserJet"
                         : letter == 'P' ? "5-12"
                                         : "CP850")};
    }
    if (letter == 'D') {
      request.destination = value;
    } else if (letter == 'C') {
      request.character_set = value;
    } else {
      std::optional<PageList> pages = parse_page_list(value);
      if (!pages) {
        return UsageError{"bad page list \"" + value +
                          "\" (pages from 1, as in /P:5-12 or /P:3,7-9)"};
      }
      // Repeated page lists add up, whereas a later /D or /C replaces the earlier one.
      request.pages.insert(request.pages.end(), pages->begin(), pages->end());
    }
  }
  if (documents.size() != 1) {
    return UsageError{documents.empty() ? "no document named" : "more than one document named"};
  }
  request.document = documents.front();
  return request;
}

} // namespace varlosk::print
