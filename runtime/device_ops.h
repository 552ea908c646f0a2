#pragma once

// The operations of each DeviceKind, as one table with a row per kind. The file services
// reach a file's device only through these calls; an operation that the kind's row leaves
// out raises the kind's refusal.

#include "runtime/open_file.h"

#include <cstdint>
#include <optional>

namespace varlosk {

class InputFile;

// A named device's own open; the disk kind opens through the disk open.
void device_open(OpenFile& file);
// The end test of at_end.
[[nodiscard]] bool device_at_end(InputFile& file);
// The next byte, or nothing at the end.
std::optional<std::uint8_t> device_read_byte(InputFile& file);
// Steps back over the byte just read.
void device_step_back(InputFile& file);

} // namespace varlosk
