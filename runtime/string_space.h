#pragma once

// The string space: a fixed budget that every string the services make is charged to
// while it lives. Running out is error 14; a string past 32767 characters is error 5.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace varlosk {

inline constexpr std::size_t longest_string = 32767;

class StringSpace {
public:
  explicit StringSpace(std::size_t capacity) : capacity_(capacity) {}

  // Charges `length` characters for a new string; raises error 5 or 14.
  void charge(std::size_t length);
  void release(std::size_t length) noexcept { used_ -= length; }

  [[nodiscard]] std::size_t used() const { return used_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  // The storage of strings that died is kept for the next ones, so that a run making a
  // string per line allocates none once under way. It has nothing to do with what is
  // charged.
  [[nodiscard]] std::string reuse_storage() noexcept;
  void keep_storage(std::string&& storage) noexcept;

private:
  static constexpr std::size_t storage_kept = 4;
  static constexpr std::size_t largest_storage_kept = std::size_t{64} << 10;

  std::size_t capacity_;
  std::size_t used_ = 0;
  std::array<std::string, storage_kept> kept_;
  std::size_t kept_count_ = 0;
};

// A string owned by its caller and charged to the string space until it dies.
class SpaceString {
public:
  SpaceString() = default;
  SpaceString(StringSpace& space, std::string_view text);
  // Takes `text`, whose length the caller has already charged to `space`.
  static SpaceString adopt(StringSpace& space, std::string&& text);

  SpaceString(SpaceString&& other) noexcept;
  SpaceString& operator=(SpaceString&& other) noexcept;
  SpaceString(const SpaceString&) = delete;
  SpaceString& operator=(const SpaceString&) = delete;
  ~SpaceString() { release(); }

  [[nodiscard]] std::string_view view() const { return text_; }
  [[nodiscard]] std::size_t size() const { return text_.size(); }
  [[nodiscard]] bool empty() const { return text_.empty(); }
  operator std::string_view() const { return text_; }

private:
  void release() noexcept;

  StringSpace* space_ = nullptr;
  std::string text_;
};

} // namespace varlosk
