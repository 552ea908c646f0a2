#pragma once

// UTF-8, the encoding in which the hosts' terminals and print systems take characters.

#include <string>

namespace varlosk::utf8 {

// Appends the UTF-8 bytes of `code_point` (at most 0x10FFFF) to `text`.
inline void append(std::string& text, char32_t code_point) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    text += byte(code_point);
  } else if (code_point < 0x800) {
    text += byte(0xC0 | code_point >> 6);
    text += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += byte(0xE0 | code_point >> 12);
    text += byte(0x80 | (code_point >> 6 & 0x3F));
    text += byte(0x80 | (code_point & 0x3F));
  } else {
    text += byte(0xF0 | code_point >> 18);
    text += byte(0x80 | (code_point >> 12 & 0x3F));
    text += byte(0x80 | (code_point >> 6 & 0x3F));
    text += byte(0x80 | (code_point & 0x3F));
  }
}

} // namespace varlosk::utf8
