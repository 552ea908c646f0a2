/*
 * Gives a string too long for the object's inline bytes its storage.
 */
#include "runtime/string_space.h"

#include <cstring>

namespace varlosk {

void SpaceString::make_long(StringSpace& space, std::string_view text) {
  StringStorage storage = space.take_storage(text.size());
  space.charge(text.size());
  // Set only after both throwing steps, so a failed string releases no charge.
  space_ = &space;
  storage_ = std::move(storage);
  size_ = text.size();
  std::memcpy(storage_.data(), text.data(), size_);
}

} // namespace varlosk
