#include "runtime/device_ops.h"

#include "runtime/file_table.h"
#include "runtime/input_file.h"
#include "runtime/run_error.h"

#include <array>
#include <cstddef>

namespace varlosk {
namespace {

// What a kind does; an operation left empty is refused with `refusal`. Output files are
// disk files only, since every other kind refuses its open for output, so no row writes.
struct DeviceOps {
  std::uint16_t refusal = 0;
  void (*open)(OpenFile& file) = nullptr;
  bool (*at_end)(InputFile& file) = nullptr;
  std::optional<std::uint8_t> (*read_byte)(InputFile& file) = nullptr;
  void (*step_back)(InputFile& file) = nullptr;
};

// A disk name: a file, or a character device that DOS found behind the name.
bool disk_at_end(InputFile& file) {
  if (!file.more_data || !next_char(file)) {
    return true;
  }
  unread_char(file);
  return false;
}

// The keyboard: lines typed without echo, never an end. Its record's one-byte buffer
// keeps the byte a step back gives back.
void keyboard_open(OpenFile& file) {
  if (file.mode != FileMode::input) {
    raise_error(error::bad_file_mode);
  }
  if (!file.table.screen().has_keyboard()) {
    raise_error(error::device_unavailable);
  }
}

std::optional<std::uint8_t> keyboard_read_byte(InputFile& file) {
  if (file.count == 1) {
    file.count = 0;
    return file.buffer[0];
  }
  file.buffer[0] = file.table.screen().read_key();
  return file.buffer[0];
}

void keyboard_step_back(InputFile& file) {
  file.count = 1;
}

// A disk name opens through the disk open of the file table, and refuses nothing.
constexpr DeviceOps disk_ops{
    .at_end = disk_at_end, .read_byte = next_char, .step_back = unread_char};
constexpr DeviceOps keyboard_ops{.refusal = error::illegal_function_call,
                                 .open = keyboard_open,
                                 .read_byte = keyboard_read_byte,
                                 .step_back = keyboard_step_back};
// The screen, the console and the printers are output devices, refused as the document.
constexpr DeviceOps output_device_ops{.refusal = error::bad_file_mode};
// The serial ports are not driven on this host.
constexpr DeviceOps unavailable_ops{.refusal = error::device_unavailable};

// In the order of DeviceKind.
constexpr std::array<const DeviceOps*, 10> device_table{
    &disk_ops,        &keyboard_ops,      &output_device_ops, &output_device_ops, &unavailable_ops,
    &unavailable_ops, &output_device_ops, &output_device_ops, &output_device_ops, &unavailable_ops,
};
static_assert(device_table.size() == static_cast<std::size_t>(DeviceKind::pipe) + 1);

// The row's `operation`, or the row's refusal when it has none.
template <auto DeviceOps::*operation> [[nodiscard]] auto operation_of(const OpenFile& file) {
  const DeviceOps& ops = *device_table[static_cast<std::size_t>(file.device)];
  if (ops.*operation == nullptr) {
    raise_error(ops.refusal);
  }
  return ops.*operation;
}

} // namespace

void device_open(OpenFile& file) {
  operation_of<&DeviceOps::open>(file)(file);
}

bool device_at_end(InputFile& file) {
  return operation_of<&DeviceOps::at_end>(file)(file);
}

std::optional<std::uint8_t> device_read_byte(InputFile& file) {
  return operation_of<&DeviceOps::read_byte>(file)(file);
}

void device_step_back(InputFile& file) {
  operation_of<&DeviceOps::step_back>(file)(file);
}

} // namespace varlosk
