#pragma once

// What a failed host call becomes for DOS, whatever the host: an error code with its
// extended error, a short transfer, or a critical error for the run-time's handler.

#include <cstdint>

namespace varlosk {

// The host call that failed, as far as the answer depends on it. `write_behind` is a
// host write that no DOS write waits for: the one at close, before a cut, at a disk
// reset, and the cut itself.
enum class HostOperation : std::uint8_t { open, create, read, write, write_behind, close };

struct DosFailure {
  enum class Kind : std::uint8_t { error, short_transfer, critical };
  Kind kind = Kind::error;
  // The DOS error code, or the critical error code (0 to 12).
  std::uint8_t code = 0;
  std::uint16_t extended = 0;
};

// DOS's extended error for critical error `code`: 13h (write-protected) onwards.
inline constexpr std::uint16_t extended_error_of_critical(std::uint8_t code) {
  return static_cast<std::uint16_t>(0x13 + code);
}

// What a call answers when the critical-error handler returns instead of abandoning it:
// "fail on INT 24h".
inline constexpr std::uint16_t failed_by_critical_error_handler = 0x53;

} // namespace varlosk
