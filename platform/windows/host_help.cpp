#include "platform/help_text.h"
#include "platform/host_platform.h"
#include "platform/windows/host_help_request.h"
#include "platform/windows/host_names.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace varlosk {

namespace {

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
  constexpr std::string_view line_end = "\r\n";
  std::string text;
  switch (windows::host_command_line_request(windows::program_arguments())) {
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
