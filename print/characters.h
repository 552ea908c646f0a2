#pragma once

// The characters that a page file's bytes stand for, in the document's character set: the
// PC's code page 437, UTF-8, or any other that the host's converter knows.

#include <memory>
#include <string>
#include <string_view>

namespace varlosk::print {

class CharacterSet {
public:
  virtual ~CharacterSet() = default;
  // The characters of one line of a page file, cut to 80 bytes by varlosk: a sequence that
  // stands for no character gives one U+FFFD, and what the cut at the end of a full line
  // left of a character gives nothing.
  [[nodiscard]] virtual std::u32string decode(std::string_view line) const = 0;
  // The name the user knows it by.
  [[nodiscard]] virtual std::string name() const = 0;
};

inline constexpr char32_t replacement_character = 0xFFFD;

std::unique_ptr<CharacterSet> utf8_character_set();
std::unique_ptr<CharacterSet> code_page_437_character_set();

// Whether the line is UTF-8, but for a character that the cut of a full line ends.
[[nodiscard]] bool is_utf8_line(std::string_view line);
// Whether every line of the page file (each followed by CR LF) is.
[[nodiscard]] bool is_utf8_page_file(std::string_view page_file);

// Whether the character set reads ASCII, tabs and form feeds as themselves, as one must for
// line ends and page ends to stay where they are (UTF-16 does not).
[[nodiscard]] bool keeps_ascii(const CharacterSet& character_set);

// The built-in character set of that name (UTF-8, CP437, in any case and with or without
// the dash); none for any other name.
std::unique_ptr<CharacterSet> built_in_character_set(std::string_view name);

} // namespace varlosk::print
