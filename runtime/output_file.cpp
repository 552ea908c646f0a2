#include "runtime/output_file.h"

#include "runtime/byte_copy.h"
#include "runtime/control_bytes.h"
#include "runtime/file_errors.h"
#include "runtime/file_table.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/scoped_value.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace varlosk {
namespace {

using control_byte::carriage_return;
using control_byte::ctrl_z;
using control_byte::line_feed;

} // namespace

void write_block(OutputFile& file, std::uint16_t count, Closing closing) {
  const DosAnswer answer = file.table.dos().write(file.handle, std::span(file.buffer.get(), count));
  if (!answer.ok()) {
    const std::uint16_t refusal = refused_transfer_error(file);
    if (closing == Closing::yes) {
      throw LostFile{refusal};
    }
    raise_error(refusal);
  }
  if (answer.value < count) {
    // What DOS took stays in the file; the rest of the buffer is lost with the record.
    throw LostFile{file.char_device ? error::device_io_error : error::disk_full};
  }
}

void flush(OutputFile& file, Closing closing) {
  if (file.truncate_pending) {
    // The file position is still at the start, so this cuts the old contents.
    file.truncate_pending = false;
    write_block(file, 0, closing);
  }
  if (file.position > 0) {
    write_block(file, file.position, closing);
    file.position = 0;
  }
}

void put_byte(OutputFile& file, std::uint8_t byte) {
  if (file.char_device && byte == ctrl_z) {
    return;
  }
  if (file.position == file.buffer_size) {
    flush(file);
  }
  file.buffer[file.position++] = byte;
}

namespace {

// The slower ways of put_string and line_end, kept out of their common way.

[[gnu::noinline]] void put_each_byte(OutputFile& file, const std::uint8_t* bytes,
                                     std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    put_byte(file, bytes[i]);
  }
}

// A disk file takes an item in pieces that fill its buffer; a full buffer goes to DOS only
// when the next byte arrives.
[[gnu::noinline]] void put_in_pieces(OutputFile& file, const std::uint8_t* bytes,
                                     std::size_t count) {
  while (count > 0) {
    if (file.position == file.buffer_size) {
      flush(file);
    }
    const std::size_t taken = std::min<std::size_t>(count, file.buffer_size - file.position);
    std::memcpy(file.buffer.get() + file.position, bytes, taken);
    file.position = static_cast<std::uint16_t>(file.position + taken);
    bytes += taken;
    count -= taken;
  }
}

[[gnu::noinline]] void line_end_in_pieces(OutputFile& file) {
  for (const std::uint8_t byte : {carriage_return, line_feed}) {
    if (file.position == file.buffer_size) {
      flush(file);
    }
    file.buffer[file.position++] = byte;
  }
}

[[gnu::noinline]] void line_end_each_byte(OutputFile& file) {
  put_byte(file, carriage_return);
  put_byte(file, line_feed);
}

} // namespace

void OutputFile::put_string(std::string_view item) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(item.data());
  const std::size_t count = item.size();
  if (char_device) {
    put_each_byte(*this, bytes, count);
  } else if (count <= static_cast<std::size_t>(buffer_size - position)) {
    std::memcpy(buffer.get() + position, bytes, count);
    position = static_cast<std::uint16_t>(position + count);
  } else {
    put_in_pieces(*this, bytes, count);
  }
}

void OutputFile::line_end() {
  if (char_device) {
    line_end_each_byte(*this);
    return;
  }
  // put_byte of CR and of LF, as a disk file takes them.
  if (buffer_size - position >= 2) {
    buffer[position] = carriage_return;
    buffer[position + 1] = line_feed;
    position = static_cast<std::uint16_t>(position + 2);
  } else {
    line_end_in_pieces(*this);
  }
}

namespace {

enum class TextBytes : std::uint8_t { exact, in_units };

// A page line on a character device: each byte goes to DOS as the next arrives, and the
// last one with the line.
[[gnu::noinline]] void write_device_line(OutputFile& file, std::string_view text) {
  file.put_string(text);
  file.line_end();
  flush(file);
}

template <TextBytes readable> void write_line_bytes(OutputFile& file, std::string_view text) {
  if (!file.char_device) {
    const std::size_t count = text.size();
    if (readable == TextBytes::in_units &&
        count + 2 <= static_cast<std::size_t>(file.buffer_size - file.position)) {
      // The line and its CR LF fit.
      file.buffer.store_units(file.position, text.data(), count);
      file.position = static_cast<std::uint16_t>(file.position + count);
    } else {
      file.put_string(text);
    }
    file.line_end();
  } else {
    write_device_line(file, text);
  }
}

template <TextBytes readable>
void write_page_line(RunContext& run, std::int16_t number, std::string_view text) {
  auto& file =
      static_cast<OutputFile&>(run.files.find_for(number, FileMode::output, error::bad_file_mode));
  const ScopedValue<OpenFile*> selection(run.files.selected, &file);
  try {
    write_line_bytes<readable>(file, text);
  } catch (const LostFile& lost) {
    run.files.release(file);
    raise_error(lost.error);
  }
}

} // namespace

void write_line(RunContext& run, std::int16_t number, std::string_view text) {
  write_page_line<TextBytes::exact>(run, number, text);
}

void write_line(RunContext& run, std::int16_t number, const SpaceString& text) {
  write_page_line<TextBytes::in_units>(run, number, text.view());
}

} // namespace varlosk
