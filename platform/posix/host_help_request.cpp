#include "platform/posix/host_help_request.h"

#include <sys/stat.h>

namespace varlosk::posix {

namespace {

// A directory is no document, so one named "--help" leaves the word a request; a dangling
// link names no file either.
bool names_a_file(std::string_view name) {
  struct stat status {};
  return stat(std::string(name).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

} // namespace

std::string joined_arguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    joined += i == 0 ? "" : " ";
    joined += arguments[i];
  }
  return joined;
}

CommandLineRequest host_command_line_request(const std::vector<std::string>& arguments) {
  return command_line_request(joined_arguments(arguments), SlashQuestionMark::is_a_name,
                              names_a_file);
}

} // namespace varlosk::posix
