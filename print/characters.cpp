/*
 * Turns the bytes of one page-file line into Unicode characters, and tells whether bytes are
 * UTF-8. The UTF-8 decoder and the UTF-8 check walk a line with the same step function, so they
 * agree on where each sequence ends and on what the cut of a full line excuses. Nothing is kept
 * from one line to the next.
 */
#include "print/characters.h"

#include "platform/code_page_437.h"
#include "split/page_rule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace varlosk::print {

namespace {

enum class Utf8Form : std::uint8_t {
  whole,
  ill_formed,
  // The bytes run out inside a character that had been well formed so far.
  cut_short,
};

struct Utf8Step {
  // U+FFFD unless the form is whole.
  char32_t character = replacement_character;
  // These defaults are the answer for a byte that can start no character: one byte is passed over.
  std::size_t length = 1;
  Utf8Form form = Utf8Form::ill_formed;
};

// The character at the start of `bytes` (not empty); an ill-formed sequence is as long as
// its longest well-formed beginning, at least one byte.
Utf8Step utf8_step(std::string_view bytes) {
  // Unsigned, since a plain char may be signed and C3 would then compare as less than 80.
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1, Utf8Form::whole};
  }
  std::size_t length = 0;
  char32_t character = 0;
  // The range of the second byte, narrower than 80..BF after some leads: no overlong form,
  // no surrogate, nothing past U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // C0 and C1 could only begin overlong forms, so they fall through to the last branch, as do
  // 80..BF and F5..FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
    second_low = lead == 0xE0 ? 0xA0 : 0x80;
    second_high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
    second_low = lead == 0xF0 ? 0x90 : 0x80;
    second_high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {};
  }
  for (std::size_t index = 1; index < length; ++index) {
    // Tested before the byte is read, which would otherwise lie past the end of the view.
    if (index == bytes.size()) {
      return {replacement_character, index, Utf8Form::cut_short};
    }
    const unsigned char next = byte(index);
    const unsigned char low = index == 1 ? second_low : 0x80;
    const unsigned char high = index == 1 ? second_high : 0xBF;
    // The offending byte is not consumed: E2 82 41 gives a length of 2, and 41 is then read as a
    // character of its own.
    if (next < low || next > high) {
      return {replacement_character, index, Utf8Form::ill_formed};
    }
    // Each further byte adds six bits: C3 A9 gives 03, then 03 << 6 | 29 = E9.
    character = character << 6 | (next & 0x3F);
  }
  return {character, length, Utf8Form::whole};
}

class Utf8 final : public CharacterSet {
public:
  [[nodiscard]] std::u32string decode(std::string_view line) const override {
    std::u32string characters;
    characters.reserve(line.size());
    std::string_view rest = line;
    while (!rest.empty()) {
      const Utf8Step step = utf8_step(rest);
      // Only a line of exactly the cut width loses its unfinished tail silently; in a line of any
      // other length the tail gives U+FFFD.
      if (!(step.form == Utf8Form::cut_short && line.size() == page_rule::cut_width)) {
        characters += step.character;
      }
      rest.remove_prefix(step.length);
    }
    return characters;
  }
  [[nodiscard]] std::string name() const override { return "UTF-8"; }
};

// One character for each byte, so the result has its full size from the start.
class CodePage437 final : public CharacterSet {
public:
  [[nodiscard]] std::u32string decode(std::string_view line) const override {
    std::u32string characters(line.size(), U'\0');
    std::transform(line.begin(), line.end(), characters.begin(), [](char byte) {
      const auto code = static_cast<unsigned char>(byte);
      // The control bytes stay controls here: how they print is the sheet's rule.
      return code < 0x80 ? char32_t{code} : code_page_437[code];
    });
    return characters;
  }
  [[nodiscard]] std::string name() const override { return "CP437"; }
};

// Upper-cases the name and drops "-" and "_", so that "utf-8" and "UTF_8" both become "UTF8".
std::string folded(std::string_view name) {
  std::string folded;
  for (char byte : name) {
    if (byte != '-' && byte != '_') {
      folded += static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    }
  }
  return folded;
}

} // namespace

std::unique_ptr<CharacterSet> utf8_character_set() {
  return std::make_unique<Utf8>();
}

std::unique_ptr<CharacterSet> code_page_437_character_set() {
  return std::make_unique<CodePage437>();
}

bool is_utf8_line(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    const Utf8Step step = utf8_step(rest);
    // An unfinished character reaches to the end of the line, so nothing is left to check.
    if (step.form == Utf8Form::cut_short && line.size() == page_rule::cut_width) {
      return true;
    }
    if (step.form != Utf8Form::whole) {
      return false;
    }
    rest.remove_prefix(step.length);
  }
  return true;
}

bool is_utf8_page_file(std::string_view page_file) {
  while (!page_file.empty()) {
    const auto end = page_file.find("\r\n");
    if (!is_utf8_line(page_file.substr(0, end))) {
      return false;
    }
    // Without a final CR LF, the rest of the file has been checked as one line, and all of it is
    // removed to end the loop.
    page_file.remove_prefix(end == std::string_view::npos ? page_file.size() : end + 2);
  }
  return true;
}

std::unique_ptr<CharacterSet> built_in_character_set(std::string_view name) {
  const std::string key = folded(name);
  if (key == "UTF8") {
    return utf8_character_set();
  }
  if (key == "CP437" || key == "IBM437" || key == "437") {
    return code_page_437_character_set();
  }
  return nullptr;
}

// Compares the whole decoded text, so a set that yields more or fewer characters than bytes fails
// too.
bool keeps_ascii(const CharacterSet& character_set) {
  std::string ascii = "\t\f";
  for (char byte = ' '; byte < '\x7F'; ++byte) {
    ascii += byte;
  }
  return character_set.decode(ascii) == std::u32string(ascii.begin(), ascii.end());
}

} // namespace varlosk::print
