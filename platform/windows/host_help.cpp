#include "platform/help_request.h"
#include "platform/help_text.h"
#include "platform/host_platform.h"

#include "platform/windows/host_names.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace varlosk {

namespace {

// The words that ask are ASCII: any other character makes the text a name, whatever the
// narrow form it is given here.
std::string ascii_form(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) {
    narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return narrow;
}

bool write_all(std::string_view text) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!text.empty()) {
    DWORD written = 0;
    if (WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

} // namespace

// Windows hands over its own wide arguments; those that main has are not used.
std::optional<int> answer_help_or_version(const std::vector<std::string>& /*arguments*/) {
  std::wstring command_line;
  for (const std::wstring& argument : windows::program_arguments()) {
    command_line += command_line.empty() ? L"" : L" ";
    command_line += argument;
  }
  const auto names_a_file = [&](std::string_view /*name*/) {
    const DWORD attributes = GetFileAttributesW(command_line.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  std::string text;
  switch (command_line_request(ascii_form(command_line), SlashQuestionMark::asks_for_help,
                               names_a_file)) {
  case CommandLineRequest::run:
    return std::nullopt;
  case CommandLineRequest::help:
    text = help_text(
        {"", "varlosk /? or varlosk --help shows this text, varlosk --version the version.",
         "The manual: VARLOSK.TXT beside varlosk.exe"},
        "\r\n");
    break;
  case CommandLineRequest::version:
    text = version_text(VARLOSK_VERSION, "\r\n");
    break;
  }
  return write_all(text) ? 0 : 1;
}

} // namespace varlosk
