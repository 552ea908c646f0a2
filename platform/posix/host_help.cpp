/*
 * Answers a command line that asks for help or the version with text on standard output, and
 * leaves a run to the caller.
 */
#include "platform/help_text.h"
#include "platform/host_platform.h"

#include "platform/posix/host_help_request.h"
#include "platform/posix/host_retry.h"

#include <string>
#include <string_view>
#include <unistd.h>

namespace varlosk {

namespace {

bool write_all(std::string_view text) {
  while (!text.empty()) {
    // One call may take only part: of 5000 bytes with 4096 taken, the next pass offers the last
    // 904.
    const ssize_t written =
        posix::retry_on_interrupt([&] { return write(STDOUT_FILENO, text.data(), text.size()); });
    // Zero counts as failure too, or a write that takes nothing could repeat forever.
    if (written <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

} // namespace

// Nothing means go on with the run; otherwise 0, or 1 when the text was not fully written.
std::optional<int> answer_help_or_version(const std::vector<std::string>& arguments) {
  std::string text;
  switch (posix::host_command_line_request(arguments)) {
  case CommandLineRequest::run:
    return std::nullopt;
  case CommandLineRequest::help:
    text = help_text({"A run ended by SIGTERM or SIGHUP ends by that signal.", "",
                      "varlosk --version shows the version. The manual: man varlosk"},
                     "\n");
    break;
  case CommandLineRequest::version:
    text = version_text(VARLOSK_VERSION, "\n");
    break;
  }
  return write_all(text) ? 0 : 1;
}

} // namespace varlosk
