// varlosk-print on a POSIX host: the command line, then the two passes.

#include "platform/posix/host_help_request.h"
#include "print/command_line.h"
#include "print/posix/print_run.h"
#include "print/print_messages.h"

#include <iostream>
#include <string>
#include <vector>

// Reads the command line and either answers it or starts the print run. Help and version texts are
// flushed before the stream is tested, so that a failed write gives status 1. Otherwise the parsed
// value is either a UsageError, told on standard error with status 1, or the PrintRequest for
// print_both_sides, whose result becomes the exit status.
int main(int argc, char** argv) {
  using namespace varlosk::print;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine command_line =
      read_command_line(arguments, varlosk::posix::host_command_line_request(arguments),
                        varlosk::posix::joined_arguments(arguments),
                        varlosk::SlashQuestionMark::is_a_name, parse_command_line);
  switch (command_line.request) {
  case varlosk::CommandLineRequest::help:
    std::cout << usage_text() << std::flush;
    return std::cout ? 0 : 1;
  case varlosk::CommandLineRequest::version:
    std::cout << version_text() << std::flush;
    return std::cout ? 0 : 1;
  case varlosk::CommandLineRequest::run:
    break;
  }
  if (const auto* error = std::get_if<UsageError>(&command_line.parsed)) {
    std::cerr << "varlosk-print: " << error->message << "\n"
              << "Try 'varlosk-print --help' for more information.\n";
    return 1;
  }
  return print_both_sides(std::get<PrintRequest>(command_line.parsed), std::cout, std::cerr);
}
