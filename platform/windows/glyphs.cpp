/*
 * Has Windows convert all 256 byte values from code page 437 in one call, at the first use, and
 * hands out that same table from then on.
 */
#include "platform/windows/glyphs.h"

#include <windows.h>

namespace varlosk::windows {

namespace {

std::array<wchar_t, 256> make_glyphs() {
  std::array<char, 256> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i);
  }
  std::array<wchar_t, 256> glyphs{};
  constexpr UINT code_page_437 = 437;
  // MB_USEGLYPHCHARS gives bytes 1 to 31 their pictures instead of control characters.
  MultiByteToWideChar(code_page_437, MB_USEGLYPHCHARS, bytes.data(), static_cast<int>(bytes.size()),
                      glyphs.data(), static_cast<int>(glyphs.size()));
  glyphs[0] = L' ';
  return glyphs;
}

} // namespace

const std::array<wchar_t, 256>& code_page_437_glyphs() {
  static const std::array<wchar_t, 256> glyphs = make_glyphs();
  return glyphs;
}

} // namespace varlosk::windows
