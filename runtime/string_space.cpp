#include "runtime/string_space.h"

#include "runtime/run_error.h"

#include <utility>

namespace varlosk {

void StringSpace::charge(std::size_t length) {
  if (length > longest_string) {
    raise_error(error::illegal_function_call);
  }
  if (length > capacity_ - used_) {
    raise_error(error::out_of_string_space);
  }
  used_ += length;
}

std::string StringSpace::reuse_storage() noexcept {
  if (kept_count_ == 0) {
    return {};
  }
  std::string storage = std::move(kept_[--kept_count_]);
  storage.clear();
  return storage;
}

void StringSpace::keep_storage(std::string&& storage) noexcept {
  const std::size_t room = storage.capacity();
  if (kept_count_ < storage_kept && room > std::string().capacity() &&
      room <= largest_storage_kept) {
    kept_[kept_count_++] = std::move(storage);
  }
}

SpaceString::SpaceString(StringSpace& space, std::string_view text) {
  space.charge(text.size());
  space_ = &space;
  text_ = space.reuse_storage();
  text_.assign(text);
}

SpaceString SpaceString::adopt(StringSpace& space, std::string&& text) {
  SpaceString adopted;
  adopted.space_ = &space;
  adopted.text_ = std::move(text);
  return adopted;
}

SpaceString::SpaceString(SpaceString&& other) noexcept
    : space_(std::exchange(other.space_, nullptr)), text_(std::move(other.text_)) {
  other.text_.clear();
}

SpaceString& SpaceString::operator=(SpaceString&& other) noexcept {
  if (this != &other) {
    release();
    space_ = std::exchange(other.space_, nullptr);
    text_ = std::move(other.text_);
    other.text_.clear();
  }
  return *this;
}

void SpaceString::release() noexcept {
  if (space_ != nullptr) {
    space_->release(text_.size());
    space_->keep_storage(std::move(text_));
    text_.clear();
    space_ = nullptr;
  }
}

} // namespace varlosk
