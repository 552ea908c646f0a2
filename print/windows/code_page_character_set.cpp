/*
 * Finds a character set by name and decodes lines with it through Windows. code_page_character_set
 * tries the built-in sets first, then has code_page_of turn the name into a number, and hands out
 * a set only if Windows has that code page and it keeps ASCII.
 */
#include "print/windows/code_page_character_set.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace varlosk::print::windows {

namespace {

class CodePageCharacterSet final : public CharacterSet {
public:
  CodePageCharacterSet(std::string name, UINT code_page)
      : name_(std::move(name)), code_page_(code_page) {}

  [[nodiscard]] std::u32string decode(std::string_view line) const override {
    std::u32string characters;
    // MultiByteToWideChar fails on a length of 0, so an empty line is answered here.
    if (line.empty()) {
      return characters;
    }
    const int size = static_cast<int>(line.size());
    // The first call, without a buffer, only counts the UTF-16 units needed; the second fills them
    // in.
    std::wstring text(
        static_cast<std::size_t>(MultiByteToWideChar(code_page_, 0, line.data(), size, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(code_page_, 0, line.data(), size, text.data(),
                        static_cast<int>(text.size()));
    for (std::size_t index = 0; index < text.size(); ++index) {
      const auto unit = static_cast<char32_t>(text[index]);
      // Characters above U+FFFF come as two units, joined here into one: D83D and DE00 give 10000
      // + F400 + 200 = 1F600, all in hexadecimal.
      if (unit >= 0xD800 && unit < 0xDC00 && index + 1 < text.size()) {
        const auto low = static_cast<char32_t>(text[++index]);
        characters += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else {
        characters += unit;
      }
    }
    return characters;
  }
  [[nodiscard]] std::string name() const override { return name_; }

private:
  std::string name_;
  UINT code_page_;
};

std::optional<UINT> number(std::string_view digits) {
  // Five digits at most keep the value within 99999, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  UINT value = 0;
  for (char digit : digits) {
    value = value * 10 + static_cast<UINT>(digit - '0');
  }
  return value;
}

// The code page a name stands for, in any case, with or without its dashes.
std::optional<UINT> code_page_of(const std::string& name) {
  std::string word;
  for (char c : name) {
    if (c != '-' && c != '_') {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  // "ibm-850" has become "IBM850" and gives 850. The empty prefix comes last and takes a bare
  // "850".
  for (std::string_view prefix : {"CP", "IBM", "WINDOWS", ""}) {
    if (word.starts_with(prefix)) {
      if (auto code_page = number(std::string_view(word).substr(prefix.size()))) {
        return code_page;
      }
    }
  }
  if (word.starts_with("ISO8859")) {
    // Windows numbers these parts from 28591: "ISO-8859-1" leaves "1" after the seven characters
    // of the prefix and gives 28591.
    if (auto part = number(std::string_view(word).substr(7)); part && *part >= 1 && *part <= 16) {
      return 28590 + *part;
    }
  }
  if (word == "LATIN1") {
    return 28591;
  }
  return std::nullopt;
}

} // namespace

std::unique_ptr<CharacterSet> code_page_character_set(const std::string& name,
                                                      std::string& failure) {
  if (auto built_in = built_in_character_set(name)) {
    return built_in;
  }
  const std::optional<UINT> code_page = code_page_of(name);
  if (!code_page || IsValidCodePage(*code_page) == 0) {
    failure = "unknown character set \"" + name + "\" (Windows has no such code page)";
    return nullptr;
  }
  auto character_set = std::make_unique<CodePageCharacterSet>(name, *code_page);
  if (!keeps_ascii(*character_set)) {
    failure = "the character set \"" + name + "\" does not keep ASCII as it is";
    return nullptr;
  }
  return character_set;
}

} // namespace varlosk::print::windows
