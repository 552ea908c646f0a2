/*
 * Turns the argument words into a PrintRequest, or into a UsageError at the first word found
 * wrong. The words are taken from left to right, and a value may be joined to its letter or be the
 * next word. A later -d or -o setting replaces an earlier one, while -P lists add up. --help and
 * --version are unknown options here, so a caller that offers them must look for them first.
 */
#include "print/print_options.h"

namespace varlosk::print {

namespace {

// Applies one name=value of -o; the error's text, or none.
std::optional<std::string> apply_option(std::string_view option, PrintRequest& request) {
  const auto equals = option.find('=');
  // Without "=" the name is the whole option and the value is empty, so a bare "media" is reported
  // as a bad value.
  const std::string_view name = option.substr(0, equals);
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view{} : option.substr(equals + 1);
  if (name == "media" && !value.empty()) {
    request.media = value;
    return std::nullopt;
  }
  if (name == "outputorder" && (value == "normal" || value == "reverse")) {
    request.even_page_order = value == "reverse" ? EvenPageOrder::reverse : EvenPageOrder::normal;
    return std::nullopt;
  }
  if (name == "charset" && !value.empty()) {
    request.character_set = value;
    return std::nullopt;
  }
  // Reached by a known name only when its value was refused above.
  if (name == "media" || name == "outputorder" || name == "charset") {
    return "bad value for option \"" + std::string(name) + "\": \"" + std::string(value) + "\"";
  }
  return "unknown option \"" + std::string(option) +
         "\" (only -o media=..., -o charset=... and -o outputorder=reverse are taken)";
}

// lp takes several options in one -o word, separated by blanks.
std::optional<std::string> apply_option_word(std::string_view word, PrintRequest& request) {
  std::size_t start = 0;
  while (start < word.size()) {
    const auto end = word.find(' ', start);
    const auto option = word.substr(start, end - start);
    // Two blanks in a row, or one at either end, give an empty piece, which is passed over.
    if (!option.empty()) {
      if (auto error = apply_option(option, request)) {
        return error;
      }
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return std::nullopt;
}

} // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
  PrintRequest request;
  std::vector<std::string> documents;
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& word = arguments[index];
    // A lone "-" is too short to be an option and counts as a document, as does every word after
    // "--".
    if (options_ended || word.size() < 2 || word[0] != '-') {
      documents.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    const char letter = word[1];
    if (letter != 'd' && letter != 'o' && letter != 'P') {
      return UsageError{"unknown option \"" + word + "\""};
    }
    std::string value = word.substr(2);
    if (value.empty()) {
      if (index + 1 == arguments.size()) {
        return UsageError{std::string("expected a value after \"-") + letter + "\""};
      }
      // The next word is taken as it stands, even if it begins with "-"; moving the index keeps it
      // from being read again.
      value = arguments[++index];
    }
    if (letter == 'd') {
      request.destination = value;
    } else if (letter == 'P') {
      std::optional<PageList> pages = parse_page_list(value);
      if (!pages) {
        return UsageError{"bad page list \"" + value +
                          "\" (pages from 1, as in -P 5-12 or -P 3,7-9)"};
      }
      request.pages.insert(request.pages.end(), pages->begin(), pages->end());
    } else if (auto error = apply_option_word(value, request)) {
      return UsageError{*error};
    }
  }
  // Checked last, so that a bad option is reported ahead of a missing document.
  if (documents.size() != 1) {
    return UsageError{documents.empty() ? "no document named" : "more than one document named"};
  }
  request.document = documents.front();
  return request;
}

} // namespace varlosk::print
