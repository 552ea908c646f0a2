#pragma once

// varlosk-print keeps its text in UTF-8; Windows takes and gives UTF-16.

#include <windows.h>

#include <string>
#include <string_view>

namespace varlosk::print::windows {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// Windows' own words for an error code, without the line end: "The printer name is invalid."
std::string error_text(DWORD error);

} // namespace varlosk::print::windows
