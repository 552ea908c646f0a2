#include "platform/windows/host_names.h"

#include "platform/dos_names.h"

#include <windows.h>

// The C run-time's own split of the command line into wide arguments (msvcrt), so that
// no other library is needed for it.
extern "C" int __wgetmainargs(int* count, wchar_t*** words, wchar_t*** environment,
                              int expand_wildcards, int* startup_information);

namespace varlosk::windows {

namespace {

bool is_short_name(const std::string& component) {
  return component == "." || component == ".." || dos_form(component) == component;
}

std::string upper_case(std::string text) {
  for (char& c : text) {
    c = dos_upper(c);
  }
  return text;
}

// A component whose short name is still no 8.3 name (a volume without short names)
// takes the DOS form rule.
std::string component_form(const std::string& component) {
  const std::string upper = upper_case(component);
  return is_short_name(upper) ? upper : dos_form(component);
}

std::string forms_of_components(const std::string& path) {
  std::string result;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_dos_separator(path[end])) {
      ++end;
    }
    std::string component = path.substr(start, end - start);
    // The drive ("Z:") stays as it is.
    const bool is_drive = start == 0 && component.size() == 2 && component[1] == ':';
    result += component.empty() || is_drive ? upper_case(component) : component_form(component);
    if (end < path.size()) {
      result += path[end];
    }
    start = end + 1;
  }
  return result;
}

std::string oem_text(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

std::optional<std::wstring> short_path_of(const std::wstring& path) {
  const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring result(size, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), result.data(), size);
  if (length == 0 || length >= size) {
    return std::nullopt;
  }
  result.resize(length);
  return result;
}

} // namespace

std::string short_dos_path(const std::string& path) {
  const DWORD size = GetShortPathNameA(path.c_str(), nullptr, 0);
  if (size == 0) {
    return path;
  }
  std::string result(size, '\0');
  const DWORD length = GetShortPathNameA(path.c_str(), result.data(), size);
  if (length == 0 || length >= size) {
    return path;
  }
  result.resize(length);
  return forms_of_components(result);
}

std::uint8_t current_drive_index() {
  char directory[MAX_PATH + 1] = {};
  const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  if (length >= 2 && directory[1] == ':') {
    return static_cast<std::uint8_t>(dos_upper(directory[0]) - 'A');
  }
  return 2; // a directory without a drive letter: C: stands for it
}

std::optional<std::string> current_directory_of(std::uint8_t drive_index) {
  if (drive_index >= 26) {
    return std::nullopt;
  }
  const char letter = static_cast<char>('A' + drive_index);
  const std::string root = {letter, ':', '\\'};
  if (GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) {
    return std::nullopt;
  }
  // "X:." is the drive's own current directory.
  const std::string here = {letter, ':', '.'};
  char full[MAX_PATH + 1] = {};
  const DWORD length = GetFullPathNameA(here.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) {
    return std::nullopt;
  }
  std::string directory = short_dos_path(full);
  if (directory.size() < 2 || directory[1] != ':') {
    return std::nullopt;
  }
  directory.erase(0, 2);
  while (!directory.empty() && is_dos_separator(directory.front())) {
    directory.erase(0, 1);
  }
  while (!directory.empty() && is_dos_separator(directory.back())) {
    directory.pop_back();
  }
  return directory;
}

std::string command_tail_text(const std::vector<std::wstring>& arguments) {
  std::wstring text;
  for (const std::wstring& argument : arguments) {
    if (!text.empty()) {
      text += L' ';
    }
    text += argument;
  }
  // Windows drops a name's trailing blanks and dots before it looks it up: a text that
  // ends in one is no name of the file it finds, and goes as typed.
  const bool exact = !text.empty() && text.back() != L' ' && text.back() != L'.';
  const DWORD attributes = exact ? GetFileAttributesW(text.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (const std::optional<std::wstring> short_path = short_path_of(text)) {
      return forms_of_components(oem_text(*short_path));
    }
  }
  return oem_text(text);
}

std::vector<std::wstring> program_arguments() {
  int count = 0;
  wchar_t** words = nullptr;
  wchar_t** environment = nullptr;
  int startup_information = 0;
  std::vector<std::wstring> arguments;
  if (__wgetmainargs(&count, &words, &environment, 0, &startup_information) < 0) {
    return arguments;
  }
  for (int i = 1; words != nullptr && i < count; ++i) {
    arguments.emplace_back(words[i]);
  }
  return arguments;
}

std::optional<std::string> stored_name(const std::string& path) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  FindClose(search);
  return std::string(found.cFileName);
}

} // namespace varlosk::windows
