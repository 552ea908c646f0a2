#pragma once

// The record of one open file. An InputFile has mode input, an OutputFile mode output.

#include "platform/dos.h"
#include "runtime/byte_copy.h"
#include "runtime/print_target.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varlosk {

class RunContext;
class SpaceString;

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
  OpenFile(RunContext& run, FileMode mode, std::uint16_t buffer_size);
  virtual ~OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  RunContext& run;
  std::uint8_t number = 0;
  const FileMode mode;
  DeviceKind device = DeviceKind::disk;
  DosHandle handle = 0;
  std::uint8_t width = unlimited_width;
  bool char_device = false;
  bool more_data = false;
  bool truncate_pending = false;
  std::uint16_t buffer_size;
  std::uint16_t count = 0;
  std::uint16_t position = 0;
  std::uint8_t column = 0;
  // buffer_size bytes and buffer_slack more, so that a line can be copied out of the buffer
  // or into it in whole copy units.
  std::unique_ptr<std::uint8_t[]> buffer;
  static constexpr std::size_t buffer_slack = unit_reach_past_end;
  // Disk kind: the canonical name ending with a NUL; named devices: the name unchanged.
  std::string name_text;
  // What the record and its buffer take of the memory for records.
  std::size_t memory_cost = 0;
};

class InputFile : public OpenFile {
public:
  InputFile(RunContext& run, std::uint16_t buffer_size)
      : OpenFile(run, FileMode::input, buffer_size) {}

  // The next line of file `number`, without its line end.
  static SpaceString read_line(RunContext& run, std::int16_t number);
  // Whether nothing is left to read from file `number`.
  static bool at_end(RunContext& run, std::int16_t number);
  static void close(InputFile& file);
};

class OutputFile : public PrintTarget, public OpenFile {
public:
  OutputFile(RunContext& run, std::uint16_t buffer_size)
      : OpenFile(run, FileMode::output, buffer_size) {}

  // `text` and the page files' line end (CR LF) into file `number`.
  static void write_line(RunContext& run, std::int16_t number, std::string_view text);
  static void write_line(RunContext& run, std::int16_t number, const SpaceString& text);
  static void close(OutputFile& file);

  std::uint8_t column() override;
  std::uint8_t width() override;
  void put_string(std::string_view item) override;
  void line_end() override;

  // The column is brought up to date when asked for and before the buffer goes to DOS:
  // the buffer's bytes from this index on are not counted in it yet.
  std::uint16_t uncounted_from = 0;
};

} // namespace varlosk
