#pragma once

// A line as the reader builds it: bytes collect in a 255-byte work area, and each time
// the area is full (and at the end) its contents are appended to the line in the string
// space. An append makes a new string of the combined length while the old one still
// exists, so the string space holds a growing line about twice over.

#include "runtime/byte_copy.h"
#include "runtime/string_space.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varlosk {

inline constexpr std::size_t work_area_size = 255;

class LineBuilder {
public:
  explicit LineBuilder(StringSpace& space)
      : space_(space), storage_(space.take_storage(work_area_size)) {}
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;
  ~LineBuilder() {
    space_.release(charged_);
    space_.keep_storage(std::move(storage_));
  }

  void append(std::uint8_t byte) {
    make_room(1);
    storage_.data()[size_++] = static_cast<char>(byte);
    if (size_ - charged_ == work_area_size) {
      append_work_area();
    }
  }

  void append(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t room = work_area_size - (size_ - charged_);
      const std::size_t taken = std::min(count, room);
      make_room(taken);
      std::memcpy(storage_.data() + size_, bytes, taken);
      size_ += taken;
      bytes += taken;
      count -= taken;
      if (taken == room) {
        append_work_area();
      }
    }
  }

  SpaceString finish() {
    if (size_ > charged_) {
      append_work_area();
    }
    charged_ = 0;
    if (size_ <= SpaceString::held_inline) {
      return SpaceString::adopt_copy(space_, storage_, std::exchange(size_, 0));
    }
    return SpaceString::adopt(space_, std::move(storage_), std::exchange(size_, 0));
  }

private:
  void append_work_area() {
    space_.charge(size_);
    space_.release(charged_);
    charged_ = size_;
  }

  void make_room(std::size_t count) {
    if (size_ + count > storage_.capacity()) {
      grow(size_ + count);
    }
  }

  void grow(std::size_t needed) {
    StringStorage larger = space_.take_storage(std::max(needed, 2 * storage_.capacity()));
    std::memcpy(larger.data(), storage_.data(), size_);
    space_.keep_storage(std::exchange(storage_, std::move(larger)));
  }

  StringSpace& space_;
  StringStorage storage_;
  std::size_t size_ = 0;
  std::size_t charged_ = 0;
};

} // namespace varlosk
