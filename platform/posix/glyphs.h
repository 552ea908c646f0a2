#pragma once

// The PC's code page 437 shapes of the bytes 0 to 255, each as the text that shows it in
// one cell of a terminal whose character set is `codeset` ("UTF-8", "ISO-8859-1", ...).

#include <array>
#include <string>

namespace varlosk::posix {

using GlyphTable = std::array<std::string, 256>;

// A byte whose shape the character set lacks shows as "?"; byte 0 shows as a blank.
GlyphTable code_page_437_glyphs(const std::string& codeset);

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), read without changing
// the program's own locale.
std::string locale_codeset();

} // namespace varlosk::posix
