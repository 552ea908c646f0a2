/*
 * Joins the arguments into one line and classifies it: an ordinary run gives back nothing, while a
 * help or version request writes its text to standard output and gives 0 or 1.
 */
#include "platform/help_request.h"
#include "platform/host_platform.h"
#include "platform/posix/host_retry.h"
#include "platform/usage_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace varlosk {

namespace {

// A directory is no document: one named "--help" leaves the word a request.
bool names_a_file(std::string_view name) {
  // `stat` follows links, so a link to a directory counts as a directory; a name that cannot be
  // examined counts as no file.
  struct stat status {};
  return stat(std::string(name).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool write_to_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written =
        posix::retry_on_interrupt([&] { return write(STDOUT_FILENO, text.data(), text.size()); });
    // A short write loops for the rest; a count of 0 must end the loop, which would otherwise
    // repeat without progress.
    if (written <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

} // namespace

std::optional<int> answer_help_or_version(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    // Empty leading arguments add no blank: "", "--help" gives "--help".
    line += line.empty() ? "" : " ";
    line += argument;
  }
  std::string text;
  switch (command_line_request(line, SlashQuestionMark::is_a_name, names_a_file)) {
  case CommandLineRequest::run:
    return std::nullopt;
  case CommandLineRequest::help:
    text = usage_text({"", "varlosk --version shows the version. The manual: man varlosk"}, "\n");
    break;
  case CommandLineRequest::version:
    text = version_text(VARLOSK_VERSION, "\n");
    break;
  }
  // Text written only in part also gives 1.
  return write_to_standard_output(text) ? 0 : 1;
}

} // namespace varlosk
