#include "platform/posix/host_command_tail.h"

#include "platform/posix/host_help_request.h"
#include "platform/posix/host_names.h"

#include <string_view>
#include <sys/stat.h>

namespace varlosk::posix {

namespace {

bool is_file(const std::string& path, struct stat& status) {
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// The components of `text`'s path from the root, the working directory's first when it is
// relative, with "." and ".." taken away with the text alone; nothing for a ".." above
// the root, which DOS refuses.
std::optional<std::vector<std::string>> components_from_root(std::string_view text) {
  std::vector<std::string> components;
  if (text.empty() || text.front() != '/') {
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
  return components;
}

// `text` without the blanks before it, as the program takes a name.
std::string_view as_taken(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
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

// The file `text` names, reached as a DOS name reaches it: from the root or the working
// directory, "." and ".." taken away with the text alone. It is known by its name as the
// program takes it from the command tail: the blanks before the DOS forms skipped, also
// those that a form begins with (". x" is " X", taken as "X"), so that the name reaches
// this file and never a namesake whose form is the taken one. Nothing when that is not
// the file that the host itself finds at `text` (a ".." after a symbolic link, a ".."
// above the root).
std::optional<NamedFile> named_file(const std::string& text) {
  struct stat typed {};
  if (text.empty() || !is_file(text, typed)) {
    return std::nullopt;
  }
  const auto host_path_components = components_from_root(text);
  const auto taken_components = components_from_root(as_taken(in_dos_forms(as_taken(text))));
  if (!host_path_components || !taken_components) {
    return std::nullopt;
  }
  NamedFile file;
  for (const std::string& component : *host_path_components) {
    file.host_path += '/';
    file.host_path += component;
  }
  for (const std::string& component : *taken_components) {
    file.dos_components.push_back(dos_form(component));
  }
  struct stat reached {};
  if (!is_file(file.host_path, reached) || reached.st_dev != typed.st_dev ||
      reached.st_ino != typed.st_ino) {
    return std::nullopt;
  }
  return file;
}

} // namespace

HostCommandTail host_command_tail(const std::vector<std::string>& arguments) {
  HostCommandTail tail;
  tail.text = joined_arguments(arguments);
  tail.named_file = named_file(tail.text);
  if (tail.named_file) {
    // The blanks before the name stay, and the name after them is the one the file is
    // known by.
    const std::string_view taken = as_taken(tail.text);
    tail.text = tail.text.substr(0, tail.text.size() - taken.size()) + in_dos_forms(taken);
  }
  return tail;
}

} // namespace varlosk::posix
