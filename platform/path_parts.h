#pragma once

// A path's components: the pieces between its separators.

#include <cstddef>
#include <string_view>
#include <vector>

namespace varlosk {

enum class EmptyParts : bool { dropped, kept };

// The pieces of `path` between the characters that `is_separator` accepts, in order, as
// views into `path`. With empty pieces kept, "" gives one empty piece and "A\" two.
template <typename IsSeparator>
[[nodiscard]] std::vector<std::string_view> path_parts(std::string_view path,
                                                       IsSeparator is_separator, EmptyParts empty) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && !is_separator(path[end])) {
      continue;
    }
    if (end > start || empty == EmptyParts::kept) {
      parts.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

} // namespace varlosk
