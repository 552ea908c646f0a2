#include "platform/windows/host_help_request.h"

#include "platform/windows/host_names.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace varlosk::windows {

namespace {

// The words that ask are ASCII; a line with any other character is a name, and is not
// narrowed at all (a character the code page lacks would become "?", and "/?" with it).
std::optional<std::string> ascii_text(const std::wstring& text) {
  if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x80; })) {
    return std::nullopt;
  }
  return std::string(text.begin(), text.end());
}

} // namespace

CommandLineRequest host_command_line_request(const std::vector<std::wstring>& arguments) {
  const std::wstring line = joined_arguments(arguments);
  const std::optional<std::string> ascii = ascii_text(line);
  if (!ascii) {
    return CommandLineRequest::run;
  }
  const auto names_a_file = [&line](std::string_view /*name*/) {
    const DWORD attributes = GetFileAttributesW(line.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  return command_line_request(*ascii, SlashQuestionMark::asks_for_help, names_a_file);
}

} // namespace varlosk::windows
