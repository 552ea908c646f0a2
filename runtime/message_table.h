#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varlosk {

namespace message_id {
inline constexpr std::uint16_t numbered_error = 0x1000; // plus the error's number
inline constexpr std::uint16_t unprintable_error = 0x10FF;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t requires_dos = 0x9800;
} // namespace message_id

// The text under `id` in the program's fixed message texts, byte for byte, or nothing when
// the table has none.
[[nodiscard]] std::optional<std::string_view> message_text(std::uint16_t id);

} // namespace varlosk
