#pragma once

// Copying the short runs of bytes that lines are made of. A text line is mostly under 100
// bytes, and at those lengths a library call, or the compiler's string instruction, costs
// more than the copy: two moves of a fixed size that overlap in the middle do it at once.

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

} // namespace varlosk
