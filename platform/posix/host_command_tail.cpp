#include "platform/posix/host_command_tail.h"

#include "platform/posix/host_names.h"

#include <string_view>
#include <sys/stat.h>

namespace varlosk::posix {

namespace {

bool is_file(const std::string& path, struct stat& status) {
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// The file `text` names, reached as a DOS name reaches it: from the root or the working
// directory, "." and ".." taken away with the text alone. Nothing when that is not the
// file that the host itself finds at `text` (a ".." after a symbolic link, a ".." above
// the root, which DOS refuses).
std::optional<NamedFile> named_file(const std::string& text) {
  struct stat typed {};
  if (text.empty() || !is_file(text, typed)) {
    return std::nullopt;
  }
  std::vector<std::string> components;
  if (text.front() != '/') {
    auto working_directory = working_directory_components();
    if (!working_directory) {
      return std::nullopt;
    }
    components = std::move(*working_directory);
  }
  for (const std::string_view component : host_components(text)) {
    if (component == ".") {
      continue;
    }
    if (component == "..") {
      if (components.empty()) {
        return std::nullopt;
      }
      components.pop_back();
      continue;
    }
    components.emplace_back(component);
  }

  NamedFile file;
  for (const std::string& component : components) {
    file.host_path += '/';
    file.host_path += component;
    file.dos_components.push_back(dos_form(component));
  }
  struct stat reached {};
  if (!is_file(file.host_path, reached) || reached.st_dev != typed.st_dev ||
      reached.st_ino != typed.st_ino) {
    return std::nullopt;
  }
  return file;
}

// `text` with each name between separators in its DOS form; the separators, "." and ".."
// stay as typed.
std::string in_dos_forms(std::string_view text) {
  std::string written;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view component = text.substr(start, end - start);
    written += component.empty() || component == "." || component == ".." ? std::string(component)
                                                                          : dos_form(component);
    if (end < text.size()) {
      written += '/';
    }
    start = end + 1;
  }
  return written;
}

} // namespace

std::string joined_arguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    joined += i == 0 ? "" : " ";
    joined += arguments[i];
  }
  return joined;
}

HostCommandTail host_command_tail(const std::vector<std::string>& arguments) {
  HostCommandTail tail;
  tail.text = joined_arguments(arguments);
  tail.named_file = named_file(tail.text);
  if (tail.named_file) {
    tail.text = in_dos_forms(tail.text);
  }
  return tail;
}

} // namespace varlosk::posix
