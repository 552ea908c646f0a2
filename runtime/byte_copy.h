#pragma once

// Copying the runs of bytes that lines are made of, in whole blocks. A line goes from the
// document's buffer into a string, into the cut string and into a page file's buffer, each
// copy reading what the one before has only just written. Where both sides have room for
// it (a file's buffer, file_buffer.h, and a string, string_space.h), a short line moves in
// whole blocks from the run's start: the next copy then reads exactly what this one
// stored, which the processor hands on from its stores at once.

#include <cstddef>
#include <cstring>

namespace varlosk {

inline constexpr std::size_t unit_block = 64;

// How far from a run's start a copy in units, or a search in them, may read and write:
// whole blocks of 64 bytes, never less than one. It reaches at most 64 bytes past the run.
[[nodiscard]] constexpr std::size_t unit_extent(std::size_t count) {
  return count <= unit_block ? unit_block : (count + unit_block - 1) & ~(unit_block - 1);
}
inline constexpr std::size_t unit_reach_past_end = unit_block;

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
