#pragma once

// The segment that a report gives for the program's code.

#include <cstdint>

namespace varlosk {

// Where code at `address` was loaded, as a segment: the number of its 4 KiB page, cut to
// 16 bits. Loaders place an image at page steps or coarser, so this is the part of the
// address that can change between runs.
[[nodiscard]] constexpr std::uint16_t page_segment(std::uintptr_t address) {
  constexpr int page_bits = 12;
  return static_cast<std::uint16_t>(address >> page_bits);
}

} // namespace varlosk
