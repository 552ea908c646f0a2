// varlosk-print: the command line, then the two passes.

#include "print/posix/document_input.h"
#include "print/print_messages.h"
#include "print/print_options.h"
#include "print/print_run.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace varlosk::print;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = parse_command_line(arguments);
  // As with varlosk, a file named --help or --version is printed like any other.
  if (std::holds_alternative<InfoRequest>(parsed) && file_exists(arguments.front())) {
    PrintRequest request;
    request.document = arguments.front();
    parsed = request;
  }
  if (const auto* info = std::get_if<InfoRequest>(&parsed)) {
    std::cout << (*info == InfoRequest::help ? usage_text() : version_text());
    return 0;
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::cerr << "varlosk-print: " << error->message << "\n"
              << "Try 'varlosk-print --help' for more information.\n";
    return 1;
  }
  return print_both_sides(std::get<PrintRequest>(parsed), std::cout, std::cerr);
}
