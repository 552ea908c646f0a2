#include "runtime/device_ops.h"

#include "runtime/closing.h"
#include "runtime/file_table.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "runtime/run_error.h"

namespace varlosk {
namespace {

// A disk name: a file, or a character device that DOS found behind the name.
class DiskOps final : public DeviceOps {
public:
  bool at_end(InputFile& file) const override {
    if (!file.more_data) {
      return true;
    }
    if (!next_char(file)) {
      return true;
    }
    unread_char(file);
    return false;
  }
  void close(OpenFile& file) const override { close_file(file); }
  void open(OpenFile&) const override {}
  void step_back(InputFile& file) const override { unread_char(file); }
  std::optional<std::uint8_t> read_byte(InputFile& file) const override { return next_char(file); }
  void write_byte(OutputFile& file, std::uint8_t byte) const override { put_byte(file, byte); }
};

// A device that refuses every operation it does not support with one error.
class RefusingOps : public DeviceOps {
public:
  explicit constexpr RefusingOps(std::uint16_t refusal) : refusal_(refusal) {}

  bool at_end(InputFile&) const override { refuse(); }
  void close(OpenFile&) const override { refuse(); }
  void open(OpenFile&) const override { refuse(); }
  void step_back(InputFile&) const override { refuse(); }
  std::optional<std::uint8_t> read_byte(InputFile&) const override { refuse(); }
  void write_byte(OutputFile&, std::uint8_t) const override { refuse(); }

protected:
  [[noreturn]] void refuse() const { raise_error(refusal_); }

private:
  std::uint16_t refusal_;
};

// The keyboard: lines typed without echo, never an end. Its record's one-byte buffer
// keeps the byte a step back gives back.
class KeyboardOps final : public RefusingOps {
public:
  constexpr KeyboardOps() : RefusingOps(error::illegal_function_call) {}

  void close(OpenFile& file) const override { file.table.remove(file); }
  void open(OpenFile& file) const override {
    if (file.mode != FileMode::input) {
      raise_error(error::bad_file_mode);
    }
    if (!file.table.screen().has_keyboard()) {
      raise_error(error::device_unavailable);
    }
  }
  void step_back(InputFile& file) const override { file.count = 1; }
  std::optional<std::uint8_t> read_byte(InputFile& file) const override {
    if (file.count == 1) {
      file.count = 0;
      return file.buffer[0];
    }
    file.buffer[0] = file.table.screen().read_key();
    return file.buffer[0];
  }
};

// The screen, the console and the printers: output devices, refused as the document.
class OutputDeviceOps final : public RefusingOps {
public:
  constexpr OutputDeviceOps() : RefusingOps(error::bad_file_mode) {}
};

constexpr DiskOps disk_ops;
constexpr KeyboardOps keyboard_ops;
constexpr OutputDeviceOps output_device_ops;
// The serial ports are not driven on this host.
constexpr RefusingOps unavailable_ops{error::device_unavailable};

} // namespace

const DeviceOps& device_ops(DeviceKind kind) {
  switch (kind) {
  case DeviceKind::disk:
    return disk_ops;
  case DeviceKind::keyboard:
    return keyboard_ops;
  case DeviceKind::screen:
  case DeviceKind::console:
  case DeviceKind::printer1:
  case DeviceKind::printer2:
  case DeviceKind::printer3:
    return output_device_ops;
  case DeviceKind::serial1:
  case DeviceKind::serial2:
  case DeviceKind::pipe:
    break;
  }
  return unavailable_ops;
}

} // namespace varlosk
