#pragma once

// Copying the short runs of bytes that lines are made of. A text line is mostly under 100
// bytes, and at those lengths a library call, or the compiler's string instruction, costs
// more than the copy: two moves of a fixed size that overlap in the middle do it at once.
//
// A line goes from the document's buffer into a string, into the cut string and into a page
// file's buffer, each copy reading what the one before has only just written. Where both
// sides have room for it (a file's buffer, file_buffer.h, and a string, string_space.h), a
// short line moves in whole blocks from the run's start: the next copy then reads exactly
// what this one stored, which the processor hands on from its stores at once, where loads
// that straddle the overlapping moves above would wait.

#include <cstddef>
#include <cstring>

namespace varlosk {
namespace byte_copy {

template <std::size_t size> inline void copy_ends(char* to, const char* from, std::size_t count) {
  char head[size];
  char tail[size];
  std::memcpy(head, from, size);
  std::memcpy(tail, from + count - size, size);
  std::memcpy(to, head, size);
  std::memcpy(to + count - size, tail, size);
}

} // namespace byte_copy

inline constexpr std::size_t unit_block = 64;

// How far from a run's start a copy in units, or a search in them, may read and write:
// whole blocks of 64 bytes, never less than one. It reaches at most 64 bytes past the run.
[[nodiscard]] constexpr std::size_t unit_extent(std::size_t count) {
  return count <= unit_block ? unit_block : (count + unit_block - 1) & ~(unit_block - 1);
}
inline constexpr std::size_t unit_reach_past_end = unit_block;

// memcpy for the two arrays, which must not overlap.
inline void copy_bytes(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<char*>(to);
  const auto* in = static_cast<const char*>(from);
  if (count <= 16) {
    if (count >= 8) {
      byte_copy::copy_ends<8>(out, in, count);
    } else if (count >= 4) {
      byte_copy::copy_ends<4>(out, in, count);
    } else if (count > 0) {
      // One, two or three bytes: the first, the middle and the last cover them all.
      const char first = in[0];
      const char middle = in[count / 2];
      const char last = in[count - 1];
      out[0] = first;
      out[count / 2] = middle;
      out[count - 1] = last;
    }
  } else if (count <= 32) {
    byte_copy::copy_ends<16>(out, in, count);
  } else if (count <= 64) {
    byte_copy::copy_ends<32>(out, in, count);
  } else if (count <= 128) {
    byte_copy::copy_ends<64>(out, in, count);
  } else if (count <= 256) {
    // In pieces of 32, the last one ending with the run.
    for (std::size_t offset = 0; offset + 32 < count; offset += 32) {
      std::memcpy(out + offset, in + offset, 32);
    }
    std::memcpy(out + count - 32, in + count - 32, 32);
  } else {
    std::memcpy(out, in, count);
  }
}

// The bytes [0, count), in units: both arrays must hold unit_extent(count) bytes, and the
// bytes past `count` in `to` may take whatever stood past it in `from`. The common lengths
// are copied in one or two whole blocks, with no branch on the exact length; a longer run
// is the library's.
inline void copy_units(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<char*>(to);
  const auto* in = static_cast<const char*>(from);
  if (count <= unit_block) {
    std::memcpy(out, in, unit_block);
  } else if (count <= 2 * unit_block) {
    std::memcpy(out, in, 2 * unit_block);
  } else {
    std::memcpy(out, in, count);
  }
}

} // namespace varlosk
