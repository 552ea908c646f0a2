#include "platform/posix/glyphs.h"

#include "platform/code_page_437.h"
#include "platform/utf8.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <string_view>

namespace varlosk::posix {

namespace {

constexpr std::string_view missing_glyph = "?";

// The C locale's character set (ASCII, by whatever name the host's iconv knows it): the
// program never changes its own locale, so this is the C locale's.
std::string ascii_codeset() {
  return nl_langinfo(CODESET);
}

class Converter {
public:
  Converter(const std::string& to, const char* from) : descriptor_(iconv_open(to.c_str(), from)) {}
  ~Converter() {
    if (usable()) {
      iconv_close(descriptor_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  [[nodiscard]] bool usable() const { return descriptor_ != invalid(); }

  // The whole of `text` converted, or "?" when any of it has no counterpart.
  std::string convert(std::string_view text) {
    if (!usable()) {
      return std::string(missing_glyph);
    }
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    std::array<char, 32> converted{};
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out = converted.data();
    std::size_t out_left = converted.size();
    // iconv answers a byte without a counterpart either with a failure or, as POSIX also
    // allows, with a replacement of its own choosing, counted in its answer.
    if (iconv(descriptor_, &in, &in_left, &out, &out_left) != 0 || in_left != 0) {
      return std::string(missing_glyph);
    }
    // A stateful character set gets back to its initial state after each glyph.
    if (iconv(descriptor_, nullptr, nullptr, &out, &out_left) != 0) {
      return std::string(missing_glyph);
    }
    std::string glyph(converted.data(), static_cast<std::size_t>(out - converted.data()));
    return glyph.empty() ? std::string(missing_glyph) : glyph;
  }

private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

  iconv_t descriptor_;
};

} // namespace

GlyphTable code_page_437_glyphs(const std::string& codeset) {
  // A character set that iconv does not know is taken for plain ASCII.
  const std::string target = Converter(codeset, "CP437").usable() ? codeset : ascii_codeset();
  Converter from_pc(target, "CP437");
  Converter from_unicode(target, "UTF-8");
  GlyphTable glyphs;
  glyphs[0] = from_pc.convert(" ");
  // iconv's CP437 leaves the control bytes as controls; the PC draws shapes for them.
  const auto shape = [&](std::size_t byte) {
    std::string encoded;
    utf8::append(encoded, code_page_437[byte]);
    return from_unicode.convert(encoded);
  };
  for (std::size_t byte = 1; byte < 32; ++byte) {
    glyphs[byte] = shape(byte);
  }
  for (std::size_t byte = 32; byte < 256; ++byte) {
    const char pc_byte = static_cast<char>(byte);
    glyphs[byte] = from_pc.convert(std::string_view(&pc_byte, 1));
  }
  glyphs[127] = shape(127);
  // Without a converter (iconv could not load its tables: a small address space), printable
  // ASCII still shows as itself, so that a report stays readable.
  if (!from_pc.usable()) {
    for (std::size_t byte = ' '; byte < 127; ++byte) {
      glyphs[byte] = std::string(1, static_cast<char>(byte));
    }
  }
  return glyphs;
}

std::string locale_codeset() {
  locale_t user_locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user_locale == static_cast<locale_t>(nullptr)) {
    user_locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
  if (user_locale == static_cast<locale_t>(nullptr)) {
    return ascii_codeset();
  }
  std::string codeset = nl_langinfo_l(CODESET, user_locale);
  freelocale(user_locale);
  return codeset;
}

} // namespace varlosk::posix
