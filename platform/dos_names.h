#pragma once

// DOS's rules for the characters of a name, shared by the run-time's name resolution and
// the platforms that give host names their DOS forms.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varlosk {

// DOS upper-cases a to z only; every other byte stays as it is.
[[nodiscard]] constexpr char dos_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

[[nodiscard]] inline std::string dos_upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = dos_upper(c);
  }
  return upper;
}

[[nodiscard]] constexpr bool is_dos_separator(char c) {
  return c == '\\' || c == '/';
}

// A control character or one of the eleven characters no DOS name may hold.
[[nodiscard]] constexpr bool is_forbidden_in_dos_name(char c) {
  if (static_cast<unsigned char>(c) < 32) {
    return true;
  }
  switch (c) {
  case '"':
  case '+':
  case ',':
  case ':':
  case ';':
  case '<':
  case '=':
  case '>':
  case '[':
  case ']':
  case '|':
    return true;
  default:
    return false;
  }
}

// The DOS form of a host name: a to z upper-cased, a name part of 8, the ninth character
// beginning the extension, an extension of 3. What the component rule would refuse still
// gets a form: forbidden characters become "_", leading dots are dropped, dots after the
// first become "_", and a name made only of dots is "_".
inline std::string dos_form(std::string_view host_name) {
  constexpr std::size_t name_part_length = 8;
  constexpr std::size_t extension_length = 3;
  // Dropping its leading dots would leave nothing, or make "..." the directory above.
  if (!host_name.empty() && host_name.find_first_not_of('.') == std::string_view::npos) {
    return "_";
  }
  while (!host_name.empty() && host_name.front() == '.') {
    host_name.remove_prefix(1);
  }
  std::string form;
  bool in_extension = false;
  std::size_t part_length = 0;
  for (const char byte : host_name) {
    if (!in_extension && byte == '.') {
      form += '.';
      in_extension = true;
      part_length = 0;
      continue;
    }
    const char c = byte == '.'                                                ? '_'
                   : is_forbidden_in_dos_name(byte) || is_dos_separator(byte) ? '_'
                                                                              : dos_upper(byte);
    if (!in_extension && part_length == name_part_length) {
      form += '.';
      in_extension = true;
      part_length = 0;
    }
    if (in_extension && part_length == extension_length) {
      continue;
    }
    form += c;
    ++part_length;
  }
  return form;
}

// The run-time's devices by name: a name that begins with one of these four letters, in
// any case, and a colon names that device, whatever follows.
inline constexpr std::array<std::string_view, 9> device_names{
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};

// The place in device_names of the device that `name` names.
[[nodiscard]] constexpr std::optional<std::size_t> device_name_index(std::string_view name) {
  constexpr std::size_t letters = 4;
  if (name.size() <= letters || name[letters] != ':') {
    return std::nullopt;
  }
  for (std::size_t index = 0; index < device_names.size(); ++index) {
    bool equal = true;
    for (std::size_t i = 0; i < letters; ++i) {
      equal = equal && dos_upper(name[i]) == device_names[index][i];
    }
    if (equal) {
      return index;
    }
  }
  return std::nullopt;
}

} // namespace varlosk
