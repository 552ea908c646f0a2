#include "platform/windows/host_names.h"

#include "platform/dos_names.h"
#include "platform/path_parts.h"

#include <windows.h>

#include <algorithm>

// The C run-time's own split of the command line into wide arguments (msvcrt), so that
// no other library is needed for it.
extern "C" int __wgetmainargs(int* count, wchar_t*** words, wchar_t*** environment,
                              int expand_wildcards, int* startup_information);

namespace varlosk::windows {

namespace {

bool is_short_name(const std::string& component) {
  return component == "." || component == ".." || dos_form(component) == component;
}

// A component whose short name is still no 8.3 name (a volume without short names)
// takes the DOS form rule.
std::string component_form(const std::string& component) {
  const std::string upper = dos_upper_case(component);
  return is_short_name(upper) ? upper : dos_form(component);
}

bool begins_with_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && dos_upper(path[0]) >= 'A' &&
         dos_upper(path[0]) <= 'Z';
}

std::string forms_of_components(const std::string& path) {
  std::string result;
  std::size_t start = 0;
  // The drive ("Z:") stays as it is, and a relative name may follow it ("C:x.txt").
  if (begins_with_drive(path)) {
    result = dos_upper_case(path.substr(0, 2));
    start = 2;
  }
  const std::string_view rest = std::string_view(path).substr(start);
  for (const std::string_view component : path_parts(rest, is_dos_separator, EmptyParts::kept)) {
    if (!component.empty()) {
      result += component_form(std::string(component));
    }
    // Each separator stays as it was typed.
    const auto end = static_cast<std::size_t>(component.data() - rest.data()) + component.size();
    if (end < rest.size()) {
      result += rest[end];
    }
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

// The name of the device that Windows takes `path` for (CON, NUL, COM3, LPT1.TXT in any
// directory): its full path is in the device namespace.
template <typename Char, typename Full>
std::optional<std::basic_string<Char>> windows_device_of(const std::basic_string<Char>& path,
                                                         Full full_path_name) {
  constexpr Char device_prefix[] = {'\\', '\\', '.', '\\'};
  std::basic_string<Char> full(MAX_PATH + 1, Char{});
  const DWORD length =
      full_path_name(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size() ||
      !std::basic_string_view<Char>(full.data(), length)
           .starts_with(std::basic_string_view<Char>(device_prefix, 4))) {
    return std::nullopt;
  }
  return full.substr(4, length - 4);
}

} // namespace

bool is_windows_device(const std::string& path) {
  const std::optional<std::string> device = windows_device_of(path, GetFullPathNameA);
  if (!device) {
    return false;
  }
  const std::string name = dos_upper_case(*device);
  const bool numbered = (name.starts_with("COM") || name.starts_with("LPT")) && name.size() > 3 &&
                        name.find_first_not_of("0123456789", 3) == std::string::npos;
  return numbered || name == "PRN" || name == "AUX" || name == "CON" || name == "CONIN$" ||
         name == "CONOUT$";
}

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

std::wstring joined_arguments(const std::vector<std::wstring>& arguments) {
  std::wstring text;
  for (const std::wstring& argument : arguments) {
    if (!text.empty()) {
      text += L' ';
    }
    text += argument;
  }
  return text;
}

std::string command_tail_text(const std::vector<std::wstring>& arguments) {
  const std::wstring text = joined_arguments(arguments);
  const std::string typed = oem_text(text);
  // The run-time's own devices are its to answer: Windows has devices of the same names
  // (a serial port, a printer), which are never looked up.
  std::string_view taken = typed;
  taken.remove_prefix(std::min(taken.find_first_not_of(' '), taken.size()));
  if (device_name_index(taken)) {
    return typed;
  }
  // Windows drops a name's trailing blanks and dots before it looks it up: a text that
  // ends in one is no name of the file it finds, and goes as typed; so does a name that
  // Windows takes for a device of its own (NUL, COM3).
  const bool exact = !text.empty() && text.back() != L' ' && text.back() != L'.' &&
                     !windows_device_of(text, GetFullPathNameW);
  const DWORD attributes = exact ? GetFileAttributesW(text.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (const std::optional<std::wstring> short_path = short_path_of(text)) {
      return forms_of_components(oem_text(*short_path));
    }
  }
  return typed;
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
