#pragma once

// What varlosk-print's command line asks for, by varlosk's rule (platform/help_request.h):
// a word that asks for help or the version does so only as the whole command line and when
// no file has its name; with such a file, it names the document.

#include "platform/help_request.h"
#include "print/print_options.h"

#include <string>
#include <string_view>
#include <vector>

namespace varlosk::print {

struct CommandLine {
  CommandLineRequest request = CommandLineRequest::run;
  // For a run: the request, or the usage error.
  ParsedCommandLine parsed = PrintRequest{};
};

// `asked` is the host's answer for the command line `joined` (which knows its files);
// `parse` reads the host's switches.
CommandLine read_command_line(const std::vector<std::string>& arguments, CommandLineRequest asked,
                              std::string_view joined, SlashQuestionMark slash_question_mark,
                              ParsedCommandLine (*parse)(const std::vector<std::string>&));

} // namespace varlosk::print
