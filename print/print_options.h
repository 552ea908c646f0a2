#pragma once

// varlosk-print's command line, spelled as lp spells it: -d destination, -P page-list,
// -o name=value (several in one word, separated by blanks), one document.

#include "print/page_list.h"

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
  std::string destination = {};
  // As given to -o media=, passed on to lp unchanged; empty: the queue's default.
  std::string media = {};
  EvenPageOrder even_page_order = EvenPageOrder::normal;
  // The pages asked for; empty: all of them.
  PageList pages = {};
  // As given to -o charset=; empty: UTF-8 or the PC's code page, as the page files read.
  std::string character_set = {};
};

struct UsageError {
  std::string message;
};

// A request for help or the version is told apart before, by varlosk's rule.
using ParsedCommandLine = std::variant<PrintRequest, UsageError>;

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

} // namespace varlosk::print
