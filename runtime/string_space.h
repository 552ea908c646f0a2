#pragma once

// The string space: a fixed budget that every string the services make is charged to
// while it lives. Running out is error 14; a string past 32767 characters is error 5.

#include "runtime/byte_copy.h"
#include "runtime/byte_scan.h"
#include "runtime/control_bytes.h"
#include "runtime/run_error.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace varlosk {

inline constexpr std::size_t longest_string = 32767;

// The bytes behind one string.
class StringStorage {
public:
  StringStorage() = default;
  explicit StringStorage(std::size_t capacity)
      : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}
  StringStorage(StringStorage&& other) noexcept
      : bytes_(std::move(other.bytes_)), capacity_(std::exchange(other.capacity_, 0)) {}
  StringStorage& operator=(StringStorage&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }
  StringStorage(const StringStorage&) = delete;
  StringStorage& operator=(const StringStorage&) = delete;
  ~StringStorage() = default;

  [[nodiscard]] char* data() const { return bytes_.get(); }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

class StringSpace {
public:
  explicit StringSpace(std::size_t capacity) : capacity_(capacity) {}

  // Charges `length` characters for a new string; raises error 5 or 14.
  void charge(std::size_t length) {
    if (length > longest_string) {
      raise_error(error::illegal_function_call);
    }
    if (length > capacity_ - used_) {
      raise_error(error::out_of_string_space);
    }
    used_ += length;
  }
  void release(std::size_t length) noexcept { used_ -= length; }

  [[nodiscard]] std::size_t used() const { return used_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  // Storage of at least unit_extent(length) bytes: its capacity is a multiple of 64 and at
  // least 256. The storage of strings that died is kept for the next ones, so that a run
  // making strings line by line allocates none once under way; it has nothing to do with
  // what is charged.
  [[nodiscard]] StringStorage take_storage(std::size_t length) {
    if (kept_count_ > 0 && kept_[kept_count_ - 1].capacity() >= length) {
      return std::move(kept_[--kept_count_]);
    }
    return StringStorage(length > smallest_storage ? unit_extent(length) : smallest_storage);
  }
  void keep_storage(StringStorage&& storage) noexcept {
    if (kept_count_ < storage_kept && storage.capacity() >= smallest_storage &&
        storage.capacity() <= largest_storage_kept) {
      kept_[kept_count_++] = std::move(storage);
    }
  }

private:
  static constexpr std::size_t storage_kept = 4;
  static constexpr std::size_t smallest_storage = 256;
  static constexpr std::size_t largest_storage_kept = std::size_t{64} << 10;

  std::size_t capacity_;
  std::size_t used_ = 0;
  std::array<StringStorage, storage_kept> kept_;
  std::size_t kept_count_ = 0;
};

// What the maker of a string knows of its bytes.
enum class ControlBytes : std::uint8_t { unknown, none };

// A string owned by its caller and charged to the string space until it dies. Up to 256
// bytes stand in the object itself; a longer string has storage from the space. Either way
// its bytes can be read in whole copy units.
class SpaceString {
public:
  static constexpr std::size_t held_inline = 256;
  static_assert(unit_extent(held_inline) == held_inline);

  SpaceString() = default;
  SpaceString(StringSpace& space, std::string_view text) {
    if (text.size() > held_inline) {
      make_long(space, text);
      return;
    }
    space.charge(text.size());
    space_ = &space;
    size_ = text.size();
    if (size_ > 0) {
      std::memcpy(held_, text.data(), size_);
    }
  }
  // A copy of the `length` bytes at `bytes`, which can be read in whole copy units.
  static SpaceString copy_of_units(StringSpace& space, const char* bytes, std::size_t length,
                                   ControlBytes controls = ControlBytes::unknown) {
    SpaceString copy;
    if (length > held_inline) {
      copy.make_long(space, {bytes, length});
    } else {
      space.charge(length);
      copy.space_ = &space;
      copy.size_ = length;
      copy_units(copy.held_, bytes, length);
    }
    copy.controls_ = controls;
    return copy;
  }
  // The first `count` characters of `text`, as a new string.
  static SpaceString left_of(StringSpace& space, const SpaceString& text, std::size_t count) {
    return copy_of_units(space, text.view().data(), std::min(count, text.size()));
  }

  // A copy of the `length` bytes in `storage`, a length the caller has already charged to
  // `space`; the storage stays the caller's.
  static SpaceString adopt_copy(StringSpace& space, const StringStorage& storage,
                                std::size_t length) {
    SpaceString adopted;
    adopted.space_ = &space;
    adopted.size_ = length;
    if (length > held_inline) {
      adopted.storage_ = space.take_storage(length);
      std::memcpy(adopted.storage_.data(), storage.data(), length);
    } else {
      copy_units(adopted.held_, storage.data(), length);
    }
    return adopted;
  }
  // The first `length` bytes of `storage`, a length the caller has already charged to
  // `space`.
  static SpaceString adopt(StringSpace& space, StringStorage&& storage, std::size_t length) {
    SpaceString adopted;
    adopted.space_ = &space;
    adopted.storage_ = std::move(storage);
    adopted.size_ = length;
    return adopted;
  }

  SpaceString(SpaceString&& other) noexcept
      : space_(std::exchange(other.space_, nullptr)), size_(std::exchange(other.size_, 0)),
        storage_(std::move(other.storage_)), controls_(other.controls_) {
    if (storage_.data() == nullptr) {
      copy_units(held_, other.held_, size_);
    }
  }
  SpaceString& operator=(SpaceString&& other) noexcept {
    if (this != &other) {
      release();
      space_ = std::exchange(other.space_, nullptr);
      size_ = std::exchange(other.size_, 0);
      storage_ = std::move(other.storage_);
      controls_ = other.controls_;
      if (storage_.data() == nullptr) {
        copy_units(held_, other.held_, size_);
      }
    }
    return *this;
  }
  SpaceString(const SpaceString&) = delete;
  SpaceString& operator=(const SpaceString&) = delete;
  ~SpaceString() { release(); }

  [[nodiscard]] std::string_view view() const {
    return {storage_.data() != nullptr ? storage_.data() : held_, size_};
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  operator std::string_view() const { return view(); }
  // Whether `byte` stands anywhere in the string.
  [[nodiscard]] bool holds(char byte) const {
    // Text lines seldom hold a control byte, and their reader says so when it can.
    if (controls_ == ControlBytes::none &&
        control_byte::is_control(static_cast<std::uint8_t>(byte))) {
      return false;
    }
    return unit_holds_byte(view().data(), size_, byte);
  }

private:
  void make_long(StringSpace& space, std::string_view text);

  void release() noexcept {
    if (space_ != nullptr) {
      space_->release(size_);
      if (storage_.data() != nullptr) {
        space_->keep_storage(std::move(storage_));
      }
      space_ = nullptr;
      size_ = 0;
    }
  }

  StringSpace* space_ = nullptr;
  std::size_t size_ = 0;
  StringStorage storage_;
  ControlBytes controls_ = ControlBytes::unknown;
  char held_[held_inline];
};

} // namespace varlosk
