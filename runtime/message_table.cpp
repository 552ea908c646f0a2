#include "runtime/message_table.h"

#include <array>

namespace varlosk {
namespace {

constexpr std::uint16_t numbered(std::uint16_t code) {
  return static_cast<std::uint16_t>(message_id::numbered_error + code);
}

constexpr std::array entries{
    MessageEntry{numbered(5), "Illegal function call"},
    MessageEntry{numbered(7), "Out of memory"},
    MessageEntry{numbered(14), "Out of string space"},
    MessageEntry{numbered(24), "Device timeout"},
    MessageEntry{numbered(25), "Device fault"},
    MessageEntry{numbered(27), "Out of paper"},
    MessageEntry{numbered(52), "Bad file name or number"},
    MessageEntry{numbered(53), "File not found"},
    MessageEntry{numbered(54), "Bad file mode"},
    MessageEntry{numbered(55), "File already open"},
    MessageEntry{numbered(57), "Device I/O error"},
    MessageEntry{numbered(61), "Disk full"},
    MessageEntry{numbered(62), "Input past end of file"},
    MessageEntry{numbered(64), "Bad file name"},
    MessageEntry{numbered(67), "Too many files"},
    MessageEntry{numbered(68), "Device unavailable"},
    MessageEntry{numbered(70), "Permission denied"},
    MessageEntry{numbered(71), "Disk not ready"},
    MessageEntry{numbered(72), "Disk-media error"},
    MessageEntry{numbered(75), "Path/File access error"},
    MessageEntry{numbered(76), "Path not found"},
    MessageEntry{message_id::unprintable_error, "Unprintable error"},
    MessageEntry{message_id::hit_any_key, "Hit any key to return to system"},
    MessageEntry{message_id::in, " in "},
    MessageEntry{message_id::module, "module "},
    MessageEntry{message_id::at_address, " at address "},
    MessageEntry{message_id::requires_dos, "Requires DOS 2.10 or later"},
};

} // namespace

std::optional<std::string_view> MessageTable::find(std::uint16_t id) {
  for (const auto& entry : entries) {
    if (entry.id == id) {
      return entry.text;
    }
  }
  return std::nullopt;
}

} // namespace varlosk
