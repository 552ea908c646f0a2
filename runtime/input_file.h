#pragma once

// Reading the document: the record of a file open for input, the line reader and the end
// test that the main procedure calls, and the byte steps beneath them.

#include "runtime/control_bytes.h"
#include "runtime/open_file.h"
#include "runtime/string_space.h"

#include <cstdint>
#include <optional>

namespace varlosk {

class RunContext;

class InputFile : public OpenFile {
public:
  InputFile(FileTable& table, std::uint16_t buffer_size)
      : OpenFile(table, FileMode::input, buffer_size) {}

  // A character device's run met the device's end (DOS delivered 0 bytes) after the bytes
  // in the buffer: the end comes once they are used.
  bool end_after_buffer = false;
};

// The next line of file `number`, without its line end.
[[nodiscard]] SpaceString read_line(RunContext& run, std::int16_t number);
// Whether nothing is left to read from file `number`.
[[nodiscard]] bool at_end(RunContext& run, std::int16_t number);

// The refill of the buffer, the next byte or the end, and a step back over it. The line
// reader takes each byte with next_char, which is written out where it is called.
void fill_buffer(InputFile& file);

[[gnu::always_inline]] inline std::optional<std::uint8_t> next_char(InputFile& file) {
  if (!file.more_data) {
    return std::nullopt;
  }
  if (file.position == file.count) {
    fill_buffer(file);
    if (!file.more_data) {
      return std::nullopt;
    }
  }
  const std::uint8_t byte = file.buffer[file.position++];
  if (file.char_device) {
    return byte;
  }
  if (byte == control_byte::ctrl_z) {
    // The document ends for good before its Ctrl-Z.
    --file.position;
    file.more_data = false;
    return std::nullopt;
  }
  return byte;
}

inline void unread_char(InputFile& file) {
  --file.position;
}

} // namespace varlosk
