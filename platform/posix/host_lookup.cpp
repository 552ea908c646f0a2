#include "platform/posix/host_lookup.h"

#include "platform/dos_names.h"
#include "platform/path_parts.h"
#include "platform/posix/host_names.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace varlosk::posix {

namespace {

using Outcome = HostLookup::Outcome;

// A component that could lead anywhere but to an entry of its directory.
bool is_unusable_component(std::string_view component) {
  return component == "." || component == ".." || component.find('\0') != std::string_view::npos;
}

// "X." is DOS's X with an empty extension: the same name as "X".
std::string_view without_empty_extension(std::string_view name) {
  if (name.size() > 1 && name.back() == '.') {
    name.remove_suffix(1);
  }
  return name;
}

bool same_dos_name(std::string_view form, std::string_view component) {
  return without_empty_extension(form) == without_empty_extension(component);
}

std::string joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

struct Entry {
  std::optional<std::string> name;
  int error_number = 0;
};

// The first entry, in byte order of host names, whose name `matches` the component.
template <typename Matches> Entry first_entry_where(const std::string& directory, Matches matches) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    return {std::nullopt, errno};
  }
  Entry entry;
  // readdir answers both the end and a failure with nothing; errno tells them apart.
  for (;;) {
    errno = 0;
    const dirent* host_entry = readdir(listing);
    if (host_entry == nullptr) {
      break;
    }
    const std::string_view name = host_entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    if ((!entry.name || name < *entry.name) && matches(name)) {
      entry.name = std::string(name);
    }
  }
  const int error_number = errno;
  closedir(listing);
  if (error_number != 0) {
    return {std::nullopt, error_number};
  }
  return entry;
}

Entry entry_for(const std::string& directory, std::string_view component, LastEntry match) {
  for (const std::string_view name : {component, without_empty_extension(component)}) {
    struct stat status {};
    if (lstat(joined(directory, name).c_str(), &status) == 0) {
      return {std::string(name), 0};
    }
    if (errno != ENOENT) {
      return {std::nullopt, errno};
    }
  }
  if (match == LastEntry::by_name_up_to_case) {
    // To the letter: "odd.txt." and "odd.txt " are other files than ODD.TXT.
    const std::string_view wanted = without_empty_extension(component);
    return first_entry_where(directory,
                             [&](std::string_view name) { return dos_upper_case(name) == wanted; });
  }
  return first_entry_where(
      directory, [&](std::string_view name) { return same_dos_name(dos_form(name), component); });
}

bool names_file(const std::vector<std::string_view>& components, const NamedFile& file) {
  return std::equal(components.begin(), components.end(), file.dos_components.begin(),
                    file.dos_components.end(),
                    [](std::string_view component, const std::string& form) {
                      return same_dos_name(form, component);
                    });
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

HostLookup look_up_host_path(std::string_view canonical_name, LastComponent last,
                             LastEntry entry_match, const NamedFile* named_file) {
  if (canonical_name.size() < 3 || canonical_name.substr(0, 2) != "C:" ||
      !is_dos_separator(canonical_name[2])) {
    return {Outcome::path_not_found, {}, 0};
  }
  const std::vector<std::string_view> components =
      path_parts(canonical_name.substr(2), is_dos_separator, EmptyParts::dropped);
  // "DOC\" after a regular file DOC is no name of it.
  const bool names_directory = is_dos_separator(canonical_name.back());
  for (const std::string_view component : components) {
    if (is_unusable_component(component)) {
      return {Outcome::path_not_found, {}, 0};
    }
  }
  // Only a look-up by DOS form takes the named file: an output open never takes a file
  // whose name merely shares the component's DOS form.
  if (named_file != nullptr && entry_match == LastEntry::by_dos_form && !names_directory &&
      names_file(components, *named_file)) {
    struct stat status {};
    if (lstat(named_file->host_path.c_str(), &status) == 0) {
      return {Outcome::found, named_file->host_path, 0};
    }
  }

  // The working directory's host path as far as the name follows its DOS forms.
  std::string path = "/";
  std::size_t next = 0;
  if (const auto working_directory = working_directory_components()) {
    while (next < components.size() && next < working_directory->size() &&
           same_dos_name(dos_form((*working_directory)[next]), components[next])) {
      path = joined(path, (*working_directory)[next]);
      ++next;
    }
  }

  for (; next < components.size(); ++next) {
    const bool is_last = next + 1 == components.size();
    const Entry entry =
        entry_for(path, components[next], is_last ? entry_match : LastEntry::by_dos_form);
    if (entry.error_number != 0) {
      return {Outcome::failed, {}, entry.error_number};
    }
    if (!entry.name) {
      if (is_last && last == LastComponent::may_be_created) {
        return {Outcome::missing, joined(path, without_empty_extension(components[next])), 0};
      }
      return {is_last ? Outcome::missing : Outcome::path_not_found, {}, 0};
    }
    path = joined(path, *entry.name);
    if ((!is_last || names_directory) && !is_directory(path)) {
      return {Outcome::path_not_found, {}, 0};
    }
  }
  return {Outcome::found, path, 0};
}

} // namespace varlosk::posix
