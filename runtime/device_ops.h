#pragma once

// The operations every DeviceKind answers. The file services reach a file's device only
// through this table; an operation a kind does not support raises that kind's refusal.

#include "runtime/open_file.h"

#include <cstdint>
#include <optional>

namespace varlosk {

class InputFile;
class OutputFile;

class DeviceOps {
public:
  // The end test of at_end.
  virtual bool at_end(InputFile& file) const = 0;
  virtual void close(OpenFile& file) const = 0;
  // A named device's own open; the disk kind opens through the disk open.
  virtual void open(OpenFile& file) const = 0;
  // Steps back over the byte just read.
  virtual void step_back(InputFile& file) const = 0;
  // The next byte, or nothing at the end.
  virtual std::optional<std::uint8_t> read_byte(InputFile& file) const = 0;
  virtual void write_byte(OutputFile& file, std::uint8_t byte) const = 0;

protected:
  ~DeviceOps() = default;
};

[[nodiscard]] const DeviceOps& device_ops(DeviceKind kind);

} // namespace varlosk
