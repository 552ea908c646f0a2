/*
 * Settles whether the command line is a request for information, a document's name or switches for
 * `parse`.
 */
#include "print/command_line.h"

namespace varlosk::print {

CommandLine read_command_line(const std::vector<std::string>& arguments, CommandLineRequest asked,
                              std::string_view joined, SlashQuestionMark slash_question_mark,
                              ParsedCommandLine (*parse)(const std::vector<std::string>&)) {
  if (asked != CommandLineRequest::run) {
    return {asked};
  }
  // Asked again as if no file existed: another answer than run means the words name a file.
  const bool names_a_document =
      command_line_request(joined, slash_question_mark, [](std::string_view) { return false; }) !=
      CommandLineRequest::run;
  return {CommandLineRequest::run,
          names_a_document ? PrintRequest{.document = arguments.front()} : parse(arguments)};
}

} // namespace varlosk::print
