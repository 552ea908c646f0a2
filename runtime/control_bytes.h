#pragma once

// The control bytes the run-time gives a meaning to, by their names.

#include <cstdint>

namespace varlosk::control_byte {

inline constexpr std::uint8_t nul = 0;
inline constexpr std::uint8_t bell = 7;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t line_feed = 10;
inline constexpr std::uint8_t form_feed = 12;
inline constexpr std::uint8_t carriage_return = 13;
inline constexpr std::uint8_t ctrl_z = 26;

// Whether `byte` is a control byte at all: codes 0 to 31.
[[nodiscard]] constexpr bool is_control(std::uint8_t byte) {
  return byte < 32;
}

} // namespace varlosk::control_byte
