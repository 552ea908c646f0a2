#include "runtime/input_file.h"

#include "runtime/byte_scan.h"
#include "runtime/control_bytes.h"
#include "runtime/device_ops.h"
#include "runtime/line_builder.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/scoped_value.h"

#include <cstring>

namespace varlosk {
namespace {

using control_byte::carriage_return;
using control_byte::ctrl_z;
using control_byte::line_feed;
using control_byte::nul;

// Bytes that the line reader must look at one by one.
constexpr bool is_special(std::uint8_t byte) {
  return byte == nul || byte == line_feed || byte == carriage_return || byte == ctrl_z;
}

// The index of the first special byte in buffer[from, count), or count.
std::size_t special_byte_index(const FileBuffer& buffer, std::size_t from, std::size_t count) {
  // Only control bytes can be special; the form feed and the tab are not.
  for (std::size_t index = from;; ++index) {
    index = buffer.control_byte_index(index, count);
    if (index == count || is_special(buffer[index])) {
      return index;
    }
  }
}

// Takes the ordinary bytes that stand in a disk name's buffer in one piece.
void take_ordinary_bytes(InputFile& file, LineBuilder& line) {
  const std::size_t end = special_byte_index(file.buffer, file.position, file.count);
  line.append(file.buffer.get() + file.position, end - file.position);
  file.position = static_cast<std::uint16_t>(end);
}

// The common line of a disk name, which the reader takes in one piece: it stands whole in
// the buffer up to its CR, and so does the byte after the CR; it is shorter than the work
// area and holds no NUL and no LF. Reading it byte by byte would consume the same bytes,
// charge the string space once for the whole line, and call DOS not at all. A line that
// runs on past the buffer's end with no special byte is the common one after it: its head
// is set aside, and its rest is the common line in the next block.
enum class LineShape : std::uint8_t { whole, runs_past_buffer, other };

struct LineInBuffer {
  LineShape shape = LineShape::other;
  // The line's bytes in the buffer start at the file's position; `length` counts the head
  // too.
  std::size_t length = 0;
  std::uint16_t next_position = 0;
  ControlBytes controls = ControlBytes::unknown;
};

// The line from the file's position on, after a head of `head_length` bytes.
[[gnu::always_inline]] inline LineInBuffer find_line(const InputFile& file,
                                                     std::size_t head_length) {
  const FileBuffer& buffer = file.buffer;
  const std::size_t start = file.position;
  // The first control byte is the line's end more often than not.
  const std::size_t first_control = buffer.control_byte_index(start, file.count);
  const std::size_t end = first_control == file.count || is_special(buffer[first_control])
                              ? first_control
                              : special_byte_index(buffer, first_control + 1, file.count);
  const std::size_t length = head_length + (end - start);
  if (length >= work_area_size) {
    return {};
  }
  if (end == file.count) {
    return {LineShape::runs_past_buffer, length};
  }
  if (end + 1 == file.count || buffer[end] != carriage_return) {
    return {};
  }
  const std::uint8_t after = buffer[end + 1];
  if (after == ctrl_z) {
    return {};
  }
  const bool no_control = head_length == 0 && end == first_control;
  return {LineShape::whole, length, static_cast<std::uint16_t>(end + (after == line_feed ? 2 : 1)),
          no_control ? ControlBytes::none : ControlBytes::unknown};
}

// The bytes of a disk name, taken straight from its buffer.
struct DiskBytes {
  InputFile& file;

  std::optional<std::uint8_t> next() const { return next_char(file); }
  void step_back() const { unread_char(file); }
  void take_ordinary(LineBuilder& line) const {
    if (file.more_data) {
      take_ordinary_bytes(file, line);
    }
  }
};

// The bytes of a named device, through its operations.
struct DeviceBytes {
  InputFile& file;

  std::optional<std::uint8_t> next() const { return device_read_byte(file); }
  void step_back() const { device_step_back(file); }
  // A named device is read a byte at a time.
  void take_ordinary(LineBuilder&) const {}
};

// Goes on with a line whose bytes so far are in `line`, from `byte`, the one taken last.
template <typename Bytes>
SpaceString continue_line(InputFile& file, Bytes bytes, LineBuilder& line, std::uint8_t byte) {
  for (;;) {
    if (byte == carriage_return) {
      // A disk name (a file, or a device behind it) looks ahead for the LF of CR LF; the
      // keyboard ends the line at once.
      if (file.device == DeviceKind::disk) {
        const auto after = bytes.next();
        if (after && *after != line_feed) {
          bytes.step_back();
        }
      }
      break;
    }
    if (byte == line_feed) {
      // An LF is part of the line, and so is a CR right after it.
      line.append(line_feed);
      std::optional<std::uint8_t> next;
      do {
        next = bytes.next();
        if (!next) {
          return line.finish();
        }
        if (*next == line_feed) {
          line.append(line_feed);
        }
      } while (*next == line_feed);
      byte = *next;
    }
    if (byte != nul) {
      line.append(byte);
    }
    bytes.take_ordinary(line);
    const auto next = bytes.next();
    if (!next) {
      break;
    }
    byte = *next;
  }
  return line.finish();
}

template <typename Bytes>
SpaceString read_line_from(RunContext& run, InputFile& file, Bytes bytes) {
  const auto first = bytes.next();
  if (!first) {
    raise_error(error::input_past_end);
  }
  LineBuilder line(run.strings);
  return continue_line(file, bytes, line, *first);
}

// The line of find_line that runs past the buffer's end. Its head is set aside and the
// next block read; a rest that is a whole line is joined to the head, and any other goes
// on byte by byte. Either way the bytes taken, the DOS reads and the charge are those of
// reading the line byte by byte.
SpaceString read_line_past_buffer(RunContext& run, InputFile& file, std::size_t head_length) {
  char joined[SpaceString::held_inline];
  static_assert(unit_extent(work_area_size) <= sizeof joined);
  std::memcpy(joined, file.buffer.units_at(file.position), head_length);
  file.position = file.count;
  fill_buffer(file);
  if (!file.more_data) {
    return SpaceString(run.strings, {joined, head_length});
  }
  const LineInBuffer rest = find_line(file, head_length);
  if (rest.shape == LineShape::whole) {
    std::memcpy(joined + head_length, file.buffer.units_at(0), rest.length - head_length);
    file.position = rest.next_position;
    return SpaceString::copy_of_units(run.strings, joined, rest.length);
  }
  LineBuilder line(run.strings);
  line.append(reinterpret_cast<const std::uint8_t*>(joined), head_length);
  const DiskBytes disk{file};
  const auto next = disk.next();
  if (!next) {
    return line.finish();
  }
  return continue_line(file, disk, line, *next);
}

// A line of a disk name, a file or a character device behind it: the common line in one
// piece from the buffer, any other byte by byte.
SpaceString read_buffered_line(RunContext& run, InputFile& file) {
  if (file.more_data) {
    // The first byte of the line would be taken from the next block first.
    if (file.position == file.count) {
      fill_buffer(file);
    }
    if (file.more_data) {
      const LineInBuffer line = find_line(file, 0);
      if (line.shape == LineShape::whole) {
        const char* bytes = file.buffer.units_at(file.position);
        file.position = line.next_position;
        return SpaceString::copy_of_units(run.strings, bytes, line.length, line.controls);
      }
      if (line.shape == LineShape::runs_past_buffer) {
        return read_line_past_buffer(run, file, line.length);
      }
    }
  }
  return read_line_from(run, file, DiskBytes{file});
}

} // namespace

SpaceString read_line(RunContext& run, std::int16_t number) {
  auto& file =
      static_cast<InputFile&>(run.files.find_for(number, FileMode::input, error::input_past_end));
  const ScopedValue<OpenFile*> selection(run.files.selected, &file);
  if (file.device != DeviceKind::disk) {
    return read_line_from(run, file, DeviceBytes{file});
  }
  return read_buffered_line(run, file);
}

bool at_end(RunContext& run, std::int16_t number) {
  auto& file =
      static_cast<InputFile&>(run.files.find_for(number, FileMode::input, error::bad_file_mode));
  return device_at_end(file);
}

} // namespace varlosk
