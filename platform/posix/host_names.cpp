#include "platform/posix/host_names.h"

#include "platform/dos_names.h"

#include <cerrno>
#include <unistd.h>

namespace varlosk::posix {

namespace {

constexpr std::size_t name_part_length = 8;
constexpr std::size_t extension_length = 3;

// Characters DOS would refuse become "_", so that every host name has a DOS form.
char dos_character(char c) {
  if (is_forbidden_in_dos_name(c) || is_dos_separator(c)) {
    return '_';
  }
  return dos_upper(c);
}

} // namespace

std::string dos_form(std::string_view host_name) {
  // Dropping its leading dots would leave nothing, or make "..." the directory above.
  if (!host_name.empty() && host_name.find_first_not_of('.') == std::string_view::npos) {
    return "_";
  }
  while (!host_name.empty() && host_name.front() == '.') {
    host_name.remove_prefix(1);
  }
  std::string form;
  bool in_extension = false;
  std::size_t part_length = 0;
  for (const char byte : host_name) {
    if (!in_extension && byte == '.') {
      form += '.';
      in_extension = true;
      part_length = 0;
      continue;
    }
    const char c = byte == '.' ? '_' : dos_character(byte);
    if (!in_extension && part_length == name_part_length) {
      form += '.';
      in_extension = true;
      part_length = 0;
    }
    if (in_extension && part_length == extension_length) {
      continue;
    }
    form += c;
    ++part_length;
  }
  return form;
}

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
