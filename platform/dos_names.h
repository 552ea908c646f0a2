#pragma once

// DOS's rules for the characters of a name, shared by the run-time's name resolution and
// the platforms that give host names their DOS forms.

namespace varlosk {

// DOS upper-cases a to z only; every other byte stays as it is.
[[nodiscard]] constexpr char dos_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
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

} // namespace varlosk
