#pragma once

// varlosk-print's command line, spelled as lp spells it: -d destination, -o name=value
// (several in one word, separated by blanks), one document.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varlosk::print {

enum class EvenPageOrder { normal, reverse };

struct PrintRequest {
  std::string document;
  // Empty: the default destination.
  std::string destination;
  // As given to -o media=, passed on to lp unchanged; empty: the queue's default.
  std::string media;
  EvenPageOrder even_page_order = EvenPageOrder::normal;
};

enum class InfoRequest { help, version };

struct UsageError {
  std::string message;
};

using ParsedCommandLine = std::variant<PrintRequest, InfoRequest, UsageError>;

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

} // namespace varlosk::print
