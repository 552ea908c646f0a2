#pragma once

// An open file's buffer. Past its size it has room for one more block of copy units, so
// that a line can be searched for in the buffer, copied out of it and copied into it in
// whole units (byte_copy.h, byte_scan.h), with no test for where the buffer ends: a search
// or a copy out may read the units past its last byte, and a copy in may store there.

#include "runtime/byte_copy.h"
#include "runtime/byte_scan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace varlosk {

class FileBuffer {
public:
  FileBuffer() = default;

  // A buffer of `size` bytes, or none when there is no memory for it. Zeroed: the searches
  // read past the bytes DOS gave into bytes nothing else writes, and must find something
  // defined there, which they then leave out.
  static FileBuffer allocate(std::uint16_t size) {
    FileBuffer buffer;
    buffer.bytes_.reset(new (std::nothrow) std::uint8_t[size + unit_reach_past_end]());
    buffer.size_ = buffer.bytes_ ? size : 0;
    return buffer;
  }

  [[nodiscard]] explicit operator bool() const { return bytes_ != nullptr; }
  // The bytes it holds, as allocated: a character device, whose DOS reads and writes take
  // one byte each, has a buffer_size of 1 and reads a run of such reads into all of it.
  [[nodiscard]] std::uint16_t size() const { return size_; }
  [[nodiscard]] std::uint8_t* get() const { return bytes_.get(); }
  [[nodiscard]] std::uint8_t& operator[](std::size_t index) const { return bytes_[index]; }

  // The index of the first control byte in [from, count), or count.
  [[nodiscard]] std::size_t control_byte_index(std::size_t from, std::size_t count) const {
    return from + unit_control_byte_offset(bytes_.get() + from, count - from);
  }
  // The `count` bytes at `index`, which can be read as far as unit_extent(count).
  [[nodiscard]] const char* units_at(std::size_t index) const {
    return reinterpret_cast<const char*>(bytes_.get()) + index;
  }
  // Stores `bytes[0, count)` at `index` in whole units: the units past the run land in the
  // buffer's free part or past its end. `bytes` can be read as far as unit_extent(count).
  void store_units(std::size_t index, const char* bytes, std::size_t count) const {
    copy_units(bytes_.get() + index, bytes, count);
  }

private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint16_t size_ = 0;
};

} // namespace varlosk
