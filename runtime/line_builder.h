#pragma once

// A line as the reader builds it: bytes collect in a 255-byte work area, and each time
// the area is full (and at the end) its contents are appended to the line in the string
// space. An append makes a new string of the combined length while the old one still
// exists, so the string space holds a growing line about twice over.

#include "runtime/string_space.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace varlosk {

inline constexpr std::size_t work_area_size = 255;

class LineBuilder {
public:
  explicit LineBuilder(StringSpace& space) : space_(space), text_(space.reuse_storage()) {}
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;
  ~LineBuilder() {
    space_.release(charged_);
    space_.keep_storage(std::move(text_));
  }

  void append(std::uint8_t byte) {
    text_.push_back(static_cast<char>(byte));
    if (text_.size() - charged_ == work_area_size) {
      append_work_area();
    }
  }

  void append(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t room = work_area_size - (text_.size() - charged_);
      const std::size_t taken = std::min(count, room);
      text_.append(reinterpret_cast<const char*>(bytes), taken);
      bytes += taken;
      count -= taken;
      if (taken == room) {
        append_work_area();
      }
    }
  }

  SpaceString finish() {
    if (text_.size() > charged_) {
      append_work_area();
    }
    charged_ = 0;
    return SpaceString::adopt(space_, std::move(text_));
  }

private:
  void append_work_area() {
    space_.charge(text_.size());
    space_.release(charged_);
    charged_ = text_.size();
  }

  StringSpace& space_;
  std::string text_;
  std::size_t charged_ = 0;
};

} // namespace varlosk
