#pragma once

// What tells one host file from another however it is named.

#include <cstdint>

namespace varlosk::host {

// A file's device (or volume) and its number there.
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t number = 0;

  friend bool operator==(const FileKey&, const FileKey&) = default;
};

} // namespace varlosk::host
