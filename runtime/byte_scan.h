#pragma once

// Finding the first control byte (code below 32) in a run of bytes, many bytes at a time:
// the line reader and the console look at control bytes only, and text has few of them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varlosk {
namespace byte_scan {

#if defined(__SSE2__)
// One bit per byte of the 16 at `bytes`, set for the control bytes.
inline unsigned control_marks_16(const std::uint8_t* bytes) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // A byte is a control byte exactly when the smaller of it and 31 is itself.
  const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(31)), chunk);
  return static_cast<unsigned>(_mm_movemask_epi8(controls));
}
#endif

// The high bit of each of the 8 bytes at `bytes` set for the control bytes, in the order
// of the bytes from the lowest; exact up to the lowest mark: a borrow can only mark bytes
// above one that is marked already.
inline std::uint64_t control_marks_8(const std::uint8_t* bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101U;
  constexpr std::uint64_t high_bits = 0x8080808080808080U;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap64(word);
  }
  return (word - ones * 32) & ~word & high_bits;
}

#if defined(__SSE2__)
// One bit per byte of the 64 at `bytes`, set for the control bytes.
inline std::uint64_t control_marks_64(const std::uint8_t* bytes) {
  return std::uint64_t{control_marks_16(bytes)} |
         std::uint64_t{control_marks_16(bytes + 16)} << 16 |
         std::uint64_t{control_marks_16(bytes + 32)} << 32 |
         std::uint64_t{control_marks_16(bytes + 48)} << 48;
}
#endif

} // namespace byte_scan

// The offset of the first byte below 32 in bytes[0, count), or count when there is none.
// The last few bytes are looked at together with some before them, never past the end.
[[nodiscard]] inline std::size_t control_byte_offset(const std::uint8_t* bytes, std::size_t count) {
  std::size_t offset = 0;
#if defined(__SSE2__)
  if (count >= 16) {
    // Most lines end within the first 64 bytes: one test for all of them.
    for (; offset + 64 <= count; offset += 64) {
      if (const std::uint64_t marks = byte_scan::control_marks_64(bytes + offset); marks != 0) {
        return offset + static_cast<std::size_t>(std::countr_zero(marks));
      }
    }
    for (; offset + 16 <= count; offset += 16) {
      if (const unsigned marks = byte_scan::control_marks_16(bytes + offset); marks != 0) {
        return offset + static_cast<std::size_t>(std::countr_zero(marks));
      }
    }
    if (offset < count) {
      const std::size_t skipped = offset - (count - 16);
      const unsigned marks = byte_scan::control_marks_16(bytes + count - 16) >> skipped;
      if (marks != 0) {
        return offset + static_cast<std::size_t>(std::countr_zero(marks));
      }
    }
    return count;
  }
#endif
  if (count >= 8) {
    for (; offset + 8 <= count; offset += 8) {
      if (const std::uint64_t marks = byte_scan::control_marks_8(bytes + offset); marks != 0) {
        return offset + static_cast<std::size_t>(std::countr_zero(marks) / 8);
      }
    }
    if (offset < count) {
      // Marks of bytes before `offset` are dropped before the lowest is taken; every
      // byte before it was looked at already, so none of them is a control byte.
      const std::size_t skipped = offset - (count - 8);
      const std::uint64_t marks = byte_scan::control_marks_8(bytes + count - 8) >> (8 * skipped);
      if (marks != 0) {
        return offset + static_cast<std::size_t>(std::countr_zero(marks) / 8);
      }
    }
    return count;
  }
  while (offset < count && bytes[offset] >= 32) {
    ++offset;
  }
  return offset;
}

#if defined(__SSE2__)
namespace byte_scan {

// One bit per byte of the 64 at `bytes`, set where `wanted` stands.
inline std::uint64_t byte_marks_64(const char* bytes, __m128i wanted) {
  std::uint64_t marks = 0;
  for (int unit = 0; unit < 4; ++unit) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * unit));
    marks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)))}
             << (16 * unit);
  }
  return marks;
}

// The marks of the first `count` of 64 bytes.
inline std::uint64_t first_marks(std::uint64_t marks, std::size_t count) {
  return count >= 64 ? marks : marks & ((std::uint64_t{1} << count) - 1);
}

} // namespace byte_scan
#endif

// control_byte_offset for bytes that can be read as far as unit_extent(count): 16 at a
// time from the start, the last unit read whole, since most lines end in their first few.
[[nodiscard]] inline std::size_t unit_control_byte_offset(const std::uint8_t* bytes,
                                                          std::size_t count) {
#if defined(__SSE2__)
  for (std::size_t offset = 0; offset < count; offset += 16) {
    if (const unsigned marks = byte_scan::control_marks_16(bytes + offset); marks != 0) {
      const std::size_t found = offset + static_cast<std::size_t>(std::countr_zero(marks));
      return found < count ? found : count;
    }
  }
  return count;
#else
  return control_byte_offset(bytes, count);
#endif
}

// Whether `byte` is among bytes[0, count), which can be read as far as unit_extent(count).
[[nodiscard]] inline bool unit_holds_byte(const char* bytes, std::size_t count, char byte) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  std::size_t offset = 0;
  for (; offset + 64 < count; offset += 64) {
    if (byte_scan::byte_marks_64(bytes + offset, wanted) != 0) {
      return true;
    }
  }
  return byte_scan::first_marks(byte_scan::byte_marks_64(bytes + offset, wanted), count - offset) !=
         0;
#else
  return count > 0 && std::memchr(bytes, byte, count) != nullptr;
#endif
}

} // namespace varlosk
