#pragma once

// The record of one open file, whichever its mode: an InputFile (input_file.h) or an
// OutputFile (output_file.h).

#include "platform/dos.h"
#include "runtime/file_buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace varlosk {

class FileTable;

enum class FileMode : std::uint8_t { input = 1, output = 2 };

enum class DeviceKind : std::uint8_t {
  disk,
  keyboard,
  screen,
  console,
  serial1,
  serial2,
  printer1,
  printer2,
  printer3,
  pipe,
};

class OpenFile {
public:
  OpenFile(FileTable& table_, FileMode mode_, std::uint16_t buffer_size_)
      : table(table_), mode(mode_), buffer_size(buffer_size_) {}
  virtual ~OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // The table that owns the record: the file's way to DOS and to the keyboard.
  FileTable& table;
  std::uint8_t number = 0;
  const FileMode mode;
  DeviceKind device = DeviceKind::disk;
  DosHandle handle = 0;
  bool char_device = false;
  bool more_data = false;
  bool truncate_pending = false;
  std::uint16_t buffer_size;
  std::uint16_t count = 0;
  std::uint16_t position = 0;
  FileBuffer buffer;
  // Disk kind: the canonical name ending with a NUL; named devices: the name unchanged.
  std::string name_text;
  // What the record and its buffer take of the memory for records.
  std::size_t memory_cost = 0;
};

} // namespace varlosk
