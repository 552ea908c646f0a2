#pragma once

// The glyphs of the PC's code page 437 as the console shows them.

#include <array>
#include <cstdint>

namespace varlosk::windows {

// Byte n's glyph as UTF-16: byte 1 is U+263A, 176 is U+2591; byte 0 is a blank.
const std::array<wchar_t, 256>& code_page_437_glyphs();

} // namespace varlosk::windows
