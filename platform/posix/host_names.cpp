#include "platform/posix/host_names.h"

#include <cerrno>
#include <unistd.h>

namespace varlosk::posix {

std::optional<std::vector<std::string>> working_directory_components() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::nullopt;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  if (path.empty() || path.front() != '/') {
    return std::nullopt; // Linux marks an unreachable directory with "(unreachable)".
  }
  std::vector<std::string> components;
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    if (end > start) {
      components.emplace_back(path, start, end - start);
    }
    start = end + 1;
  }
  return components;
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
