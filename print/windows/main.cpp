// varlosk-print on Windows: the command line, then the two passes.

#include "platform/windows/host_help_request.h"
#include "platform/windows/host_names.h"
#include "print/command_line.h"
#include "print/print_job.h"
#include "print/print_messages.h"
#include "print/slash_options.h"
#include "print/windows/console_text.h"
#include "print/windows/spooler_print_run.h"
#include "print/windows/wide_text.h"

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

// Reads the arguments as UTF-16, parses them as UTF-8, and either answers a request for help or
// the version, reports a usage error, or prints.
int wmain() {
  using namespace varlosk::print;
  // The buffers are declared before the streams that point to them, and so outlive them.
  varlosk::print::windows::ConsoleText output(STD_OUTPUT_HANDLE);
  varlosk::print::windows::ConsoleText errors(STD_ERROR_HANDLE);
  std::ostream out(&output);
  std::ostream err(&errors);
  const std::vector<std::wstring> wide_arguments = varlosk::windows::program_arguments();
  std::vector<std::string> arguments;
  for (const std::wstring& argument : wide_arguments) {
    // Here windows is varlosk::print::windows, through the using directive; the other namespace of
    // that name has to be written as varlosk::windows.
    arguments.push_back(windows::utf8(argument));
  }
  // varlosk's own rule: a file named /? or --help is a document like any other.
  const CommandLine command_line =
      read_command_line(arguments, varlosk::windows::host_command_line_request(wide_arguments),
                        windows::utf8(varlosk::windows::joined_arguments(wide_arguments)),
                        varlosk::SlashQuestionMark::asks_for_help, parse_slash_command_line);
  switch (command_line.request) {
  case varlosk::CommandLineRequest::help:
    out << slash_usage_text() << std::flush;
    // The stream is tested after the flush, because text still held in the buffer is written only
    // then; a failed flush gives failure_status.
    return out ? 0 : failure_status;
  case varlosk::CommandLineRequest::version:
    out << version_text() << std::flush;
    return out ? 0 : failure_status;
  case varlosk::CommandLineRequest::run:
    break;
  }
  // A usage error has to return here, as std::get below throws when the variant holds anything but
  // a PrintRequest.
  if (const auto* error = std::get_if<UsageError>(&command_line.parsed)) {
    err << "varlosk-print: " << error->message << "\n"
        << "Try 'varlosk-print /?' for more information.\n";
    return failure_status;
  }
  const int status =
      windows::print_on_windows(std::get<PrintRequest>(command_line.parsed), out, err);
  out.flush();
  err.flush();
  return status;
}
