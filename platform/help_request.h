#pragma once

// Whether a command line asks for the program's help or its version in place of a run.
// It does only when the whole of it is one of the words that ask and no file of that
// name exists: a file named "--help" is a document like any other.

#include <cstdint>
#include <functional>
#include <string_view>

namespace varlosk {

enum class CommandLineRequest : std::uint8_t { run, help, version };

// Whether "/?" asks for help too, as it does of a program on a host whose options begin
// with "/".
enum class SlashQuestionMark : std::uint8_t { is_a_name, asks_for_help };

// `command_line` is the text after the program's name and the blanks that part them,
// exactly as the host hands it over; `file_exists` tells whether a file of the name given
// exists on the host.
[[nodiscard]] inline CommandLineRequest
command_line_request(std::string_view command_line, SlashQuestionMark slash_question_mark,
                     const std::function<bool(std::string_view name)>& file_exists) {
  CommandLineRequest asked = CommandLineRequest::run;
  if (command_line == "--help" ||
      (command_line == "/?" && slash_question_mark == SlashQuestionMark::asks_for_help)) {
    asked = CommandLineRequest::help;
  } else if (command_line == "--version") {
    asked = CommandLineRequest::version;
  }
  if (asked != CommandLineRequest::run && file_exists(command_line)) {
    return CommandLineRequest::run;
  }
  return asked;
}

} // namespace varlosk
