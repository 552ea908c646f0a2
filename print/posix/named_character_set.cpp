/*
 * Finds a character set by name and decodes lines with it. Built-in sets come first; for other
 * names an iconv converter is opened, wrapped in a class that closes it, and accepted only if
 * ASCII stays as it is. Decoding goes through a small buffer into UTF-32, with a replacement mark
 * where a byte starts no character.
 */
#include "print/posix/named_character_set.h"

#include "split/page_rule.h"

#include <bit>
#include <cerrno>
#include <iconv.h>

namespace varlosk::print {

namespace {

// Naming the byte order keeps iconv from putting a byte order mark first, and lets its output be
// read directly as char32_t.
const char* utf32_native() {
  return std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
}

class IconvCharacterSet final : public CharacterSet {
public:
  IconvCharacterSet(std::string name, iconv_t descriptor)
      : name_(std::move(name)), descriptor_(descriptor) {}
  ~IconvCharacterSet() override { iconv_close(descriptor_); }
  IconvCharacterSet(const IconvCharacterSet&) = delete;
  IconvCharacterSet& operator=(const IconvCharacterSet&) = delete;

  [[nodiscard]] std::u32string decode(std::string_view line) const override {
    std::u32string characters;
    // Clears any shift state left by the line before. The descriptor changes even though decode is
    // const, so two threads must not decode with one object.
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(line.data());
    std::size_t in_left = line.size();
    while (in_left > 0) {
      char32_t buffer[128];
      char* out = reinterpret_cast<char*>(buffer);
      std::size_t out_left = sizeof buffer;
      const std::size_t answer = iconv(descriptor_, &in, &in_left, &out, &out_left);
      // Saved at once, as the append may allocate and change errno.
      const int error = errno;
      characters.append(buffer, (sizeof buffer - out_left) / sizeof(char32_t));
      // E2BIG only means that the buffer is full; iconv has moved the input on, and the next round
      // takes up there.
      if (answer != static_cast<std::size_t>(-1) || error == E2BIG) {
        continue;
      }
      // EINVAL means the line ends inside a character. At exactly the cut width the cut may have
      // split it, so the piece is dropped without a mark.
      if (error == EINVAL && line.size() == page_rule::cut_width) {
        break;
      }
      // A byte that starts no character: one mark, and the next byte tried afresh.
      characters += replacement_character;
      ++in;
      --in_left;
      iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    }
    return characters;
  }
  [[nodiscard]] std::string name() const override { return name_; }

private:
  std::string name_;
  iconv_t descriptor_;
};

} // namespace

std::unique_ptr<CharacterSet> named_character_set(const std::string& name, std::string& failure) {
  if (auto built_in = built_in_character_set(name)) {
    return built_in;
  }
  const iconv_t descriptor = iconv_open(utf32_native(), name.c_str());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    failure = "unknown character set \"" + name + "\" (see iconv --list)";
    return nullptr;
  }
  // The object owns the descriptor from here, so it is closed on the refusal below too.
  auto character_set = std::make_unique<IconvCharacterSet>(name, descriptor);
  if (!keeps_ascii(*character_set)) {
    failure = "the character set \"" + name + "\" does not keep ASCII as it is";
    return nullptr;
  }
  return character_set;
}

} // namespace varlosk::print
