#include "runtime/string_space.h"

#include <cstring>

namespace varlosk {

SpaceString::SpaceString(StringSpace& space, std::string_view text) {
  if (text.size() <= held_inline) {
    space.charge(text.size());
    space_ = &space;
    size_ = text.size();
    if (size_ > 0) {
      std::memcpy(held_, text.data(), size_);
    }
    return;
  }
  StringStorage storage = space.take_storage(text.size());
  space.charge(text.size());
  space_ = &space;
  storage_ = std::move(storage);
  size_ = text.size();
  std::memcpy(storage_.data(), text.data(), size_);
}

} // namespace varlosk
