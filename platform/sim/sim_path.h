#pragma once

// The text of DOS names as the simulated PC reads them: "\" and "/" separate.

#include <string>
#include <string_view>
#include <vector>

namespace varlosk::sim::dos_path {

// The pieces between separators, empty ones kept: "" gives one empty piece.
[[nodiscard]] std::vector<std::string> components(std::string_view path);
// What comes before the first ".": "NUL" of "NUL.TXT".
[[nodiscard]] std::string_view name_part(std::string_view component);
[[nodiscard]] bool has_wildcard(std::string_view component);

} // namespace varlosk::sim::dos_path
