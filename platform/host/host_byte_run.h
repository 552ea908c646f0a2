#pragma once

// A host's run of one-byte reads from a character device.

#include "platform/dos.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varlosk {

// Up to `buffer.size()` one-byte reads in one: only the first, `read_one`, may wait for
// the host, or fail; the rest take what `take_held` has ready, without a host call.
template <typename ReadOne, typename TakeHeld>
DosRunAnswer host_byte_run(std::span<std::uint8_t> buffer, ReadOne read_one, TakeHeld take_held) {
  if (buffer.empty()) {
    return {};
  }
  const DosAnswer first = read_one(buffer.first(1));
  if (!first.ok() || first.value != 1) {
    return {0, first};
  }
  const std::size_t reads = std::min<std::size_t>(buffer.size(), largest_transfer);
  const std::size_t more = take_held(buffer.subspan(1, reads - 1));
  return {static_cast<std::uint16_t>(1 + more), std::nullopt};
}

} // namespace varlosk
