/*
 * Cuts DOS names by their text alone, without looking at any drive or directory.
 */
#include "platform/sim/sim_path.h"

#include "platform/dos_names.h"
#include "platform/path_parts.h"

namespace varlosk::sim::dos_path {

std::vector<std::string> components(std::string_view path) {
  const std::vector<std::string_view> parts = path_parts(path, is_dos_separator, EmptyParts::kept);
  return {parts.begin(), parts.end()};
}

// Without a dot, find gives npos and substr takes the whole name; ".TXT" gives an empty part.
std::string_view name_part(std::string_view component) {
  return component.substr(0, component.find('.'));
}

bool has_wildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

} // namespace varlosk::sim::dos_path
