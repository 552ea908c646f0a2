#pragma once

// Turns a name as typed into a named device or a disk file's canonical name.

#include "platform/dos.h"
#include "runtime/open_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varlosk {

inline constexpr std::size_t longest_canonical_name = 128;

struct ResolvedName {
  DeviceKind device = DeviceKind::disk;
  // Disk kind: the canonical name without its NUL; a device: the name unchanged.
  std::string text;
  bool wildcard_in_last_component = false;
};

// The device a name selects: four letters of a device name, then ":".
[[nodiscard]] std::optional<DeviceKind> device_name_kind(std::string_view name);

// Raises error 64 for a name DOS would not take, and error 68 when the drive of a relative
// name does not exist.
[[nodiscard]] ResolvedName resolve_name(std::string_view name, Dos& dos);

} // namespace varlosk
