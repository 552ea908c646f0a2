#pragma once

// Finding the first control byte (code below 32) in a run of bytes, many bytes at a time:
// the line reader and the page files' column look at control bytes only, and text has
// few of them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varlosk {

// The offset of the first byte below 32 in bytes[0, count), or count when there is none.
[[nodiscard]] inline std::size_t control_byte_offset(const std::uint8_t* bytes, std::size_t count) {
  std::size_t offset = 0;
#if defined(__SSE2__)
  const __m128i highest_control = _mm_set1_epi8(31);
  for (; offset + 16 <= count; offset += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset));
    // A byte is a control byte exactly when the smaller of it and 31 is itself.
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(chunk, highest_control), chunk);
    const auto marks = static_cast<unsigned>(_mm_movemask_epi8(controls));
    if (marks != 0) {
      return offset + static_cast<std::size_t>(std::countr_zero(marks));
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101U;
    constexpr std::uint64_t high_bits = 0x8080808080808080U;
    // A byte below 32 sets its high bit in (word - 32 per byte) & ~word; a borrow can
    // only mark bytes above one that is marked already, so the lowest mark is exact.
    for (; offset + 8 <= count; offset += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + offset, sizeof word);
      const std::uint64_t marks = (word - ones * 32) & ~word & high_bits;
      if (marks != 0) {
        return offset + static_cast<std::size_t>(std::countr_zero(marks) / 8);
      }
    }
  }
  while (offset < count && bytes[offset] >= 32) {
    ++offset;
  }
  return offset;
}

} // namespace varlosk
