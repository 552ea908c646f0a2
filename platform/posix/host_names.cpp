/*
 * Lists the working directory's host names and spells such lists as DOS paths; the splitting
 * itself is left to path_parts.
 */
#include "platform/posix/host_names.h"

#include "platform/path_parts.h"

#include <cerrno>
#include <unistd.h>

namespace varlosk::posix {

std::optional<std::vector<std::string>> working_directory_components() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::nullopt;
    }
    // ERANGE means the buffer is too small: 256 bytes become 512, then 1024, until the path fits.
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  if (path.empty() || path.front() != '/') {
    return std::nullopt; // Linux marks an unreachable directory with "(unreachable)".
  }
  const std::vector<std::string_view> views = host_components(path);
  // The views point into the local `path`, so the names are copied before it is destroyed.
  return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> host_components(std::string_view path) {
  return path_parts(
      path, [](char c) { return c == '/'; }, EmptyParts::dropped);
}

std::string dos_path(const std::vector<std::string>& host_components) {
  std::string path;
  for (const std::string& component : host_components) {
    if (!path.empty()) {
      path += '\\';
    }
    path += dos_form(component);
  }
  return path;
}

} // namespace varlosk::posix
