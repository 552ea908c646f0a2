#include "runtime/string_space.h"

#include <cstring>

namespace varlosk {

SpaceString::SpaceString(StringSpace& space, std::string_view text) {
  StringStorage storage =
      text.size() > held_inline ? space.take_storage(text.size()) : StringStorage();
  space.charge(text.size());
  space_ = &space;
  storage_ = std::move(storage);
  size_ = text.size();
  if (size_ > 0) {
    std::memcpy(bytes(), text.data(), size_);
  }
}

} // namespace varlosk
