#include "platform/help_request.h"
#include "platform/help_text.h"
#include "platform/host_platform.h"
#include "platform/windows/host_names.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace varlosk {

namespace {

// The words that ask are ASCII; a line with any other character is a name, and is not
// narrowed at all (a character the code page lacks would become "?", and "/?" with it).
std::optional<std::string> ascii_text(const std::wstring& text) {
  if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x80; })) {
    return std::nullopt;
  }
  return std::string(text.begin(), text.end());
}

bool write_to_standard_output(std::string_view text) {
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

// The wide arguments that Windows gives, as the command tail takes them: main's narrow ones
// may have lost characters.
std::optional<int> answer_help_or_version(const std::vector<std::string>& /*arguments*/) {
  const std::wstring line = windows::joined_arguments(windows::program_arguments());
  const std::optional<std::string> ascii = ascii_text(line);
  if (!ascii) {
    return std::nullopt;
  }
  const auto names_a_file = [&line](std::string_view /*name*/) {
    const DWORD attributes = GetFileAttributesW(line.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  constexpr std::string_view line_end = "\r\n";
  std::string text;
  switch (command_line_request(*ascii, SlashQuestionMark::asks_for_help, names_a_file)) {
  case CommandLineRequest::run:
    return std::nullopt;
  case CommandLineRequest::help:
    text = help_text({"In Command Prompt the status is %ERRORLEVEL%, in PowerShell $LASTEXITCODE.",
                      "", "varlosk /? or varlosk --help shows this, varlosk --version the version.",
                      "The manual is VARLOSK.TXT, beside varlosk.exe."},
                     line_end);
    break;
  case CommandLineRequest::version:
    text = version_text(VARLOSK_VERSION, line_end);
    break;
  }
  return write_to_standard_output(text) ? 0 : 1;
}

} // namespace varlosk
