// varlosk-print on a POSIX host: the command line, then the two passes.

#include "platform/posix/host_help_request.h"
#include "print/posix/print_run.h"
#include "print/print_messages.h"
#include "print/print_options.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace varlosk::print;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // varlosk's own rule: a file named --help or --version is printed like any other.
  switch (varlosk::posix::host_command_line_request(arguments)) {
  case varlosk::CommandLineRequest::help:
    std::cout << usage_text() << std::flush;
    return std::cout ? 0 : 1;
  case varlosk::CommandLineRequest::version:
    std::cout << version_text() << std::flush;
    return std::cout ? 0 : 1;
  case varlosk::CommandLineRequest::run:
    break;
  }
  // A word that asks for help when no file has its name names the document here.
  const bool names_a_document =
      varlosk::command_line_request(
          varlosk::posix::joined_arguments(arguments), varlosk::SlashQuestionMark::is_a_name,
          [](std::string_view) { return false; }) != varlosk::CommandLineRequest::run;
  const ParsedCommandLine parsed = names_a_document ? PrintRequest{.document = arguments.front()}
                                                    : parse_command_line(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::cerr << "varlosk-print: " << error->message << "\n"
              << "Try 'varlosk-print --help' for more information.\n";
    return 1;
  }
  return print_both_sides(std::get<PrintRequest>(parsed), std::cout, std::cerr);
}
