/*
 * Holds the simulated PC's drives as trees of shared nodes keyed by upper-cased names, so letter
 * case is settled before a lookup. Set-up calls take full paths, which parse_set_up_path splits,
 * and misuse throws std::logic_error. Names given to DOS go through locate instead, which fills in
 * the current drive and directory and answers with a DOS error code. Devices sit in a map of their
 * own, outside the trees, so locate finds them and find does not.
 */
#include "platform/dos_names.h"
#include "platform/sim/sim_node.h"
#include "platform/sim/sim_path.h"

#include <stdexcept>
#include <utility>

namespace varlosk::sim {

namespace {

using Node = SimFileSystem::Node;

// A set-up path: drive letter and upper-cased components, empty ones dropped.
struct SetUpPath {
  char drive = 'C';
  std::vector<std::string> components;
};

// "c:/docs//x.txt" gives drive C with the components DOCS and X.TXT; "C:\" gives no components,
// which means the root. Whether the drive exists is left to the callers.
SetUpPath parse_set_up_path(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || !is_dos_separator(path[2])) {
    throw std::logic_error("the simulated PC wants a full path such as C:\\DOCS\\X.TXT, not \"" +
                           path + "\"");
  }
  SetUpPath parsed{dos_upper(path[0]), {}};
  for (const std::string& component : dos_path::components(std::string_view(path).substr(3))) {
    if (!component.empty()) {
      parsed.components.push_back(dos_upper_case(component));
    }
  }
  return parsed;
}

std::string leaf_of(const SetUpPath& path, const std::string& text) {
  if (path.components.empty()) {
    throw std::logic_error("\"" + text + "\" names a drive's root, not an entry");
  }
  return path.components.back();
}

// Call leaf_of first: with no components the size minus one would wrap round. The span points into
// `path`, which must outlive it.
std::span<const std::string> parent_of(const SetUpPath& path) {
  return std::span<const std::string>(path.components).first(path.components.size() - 1);
}

} // namespace

SimFileSystem::SimFileSystem() {
  add_drive('C');
  // The drive must be there first, since making a directory on a missing drive throws.
  make_directory("C:\\DOCS");
  set_current_directory('C', "DOCS");
}

void SimFileSystem::add_drive(char letter) {
  const char drive = dos_upper(letter);
  if (drive < 'A' || drive > 'Z') {
    throw std::logic_error(std::string("no drive letter: ") + letter);
  }
  if (!drives_.contains(drive)) {
    drives_[drive] = std::make_shared<Node>(Node::Kind::directory);
    current_directories_[drive] = "";
  }
}

void SimFileSystem::set_current_drive(char letter) {
  const char drive = dos_upper(letter);
  if (!drives_.contains(drive)) {
    throw std::logic_error(std::string("no drive ") + drive + ": in the simulated PC");
  }
  current_drive_ = drive;
}

// The directory need not exist: locate finds that out when it resolves a name against it.
// Separators are normalised, so "\a//b\" is kept as "A\B".
void SimFileSystem::set_current_directory(char drive, std::string path) {
  const char letter = dos_upper(drive);
  if (!drives_.contains(letter)) {
    throw std::logic_error(std::string("no drive ") + letter + ": in the simulated PC");
  }
  std::string directory;
  for (const std::string& component : dos_path::components(path)) {
    if (component.empty()) {
      continue;
    }
    if (!directory.empty()) {
      directory.push_back('\\');
    }
    directory += dos_upper_case(component);
  }
  current_directories_[letter] = std::move(directory);
}

std::shared_ptr<Node> SimFileSystem::directory_for_set_up(char drive,
                                                          std::span<const std::string> path) {
  const auto root = drives_.find(drive);
  if (root == drives_.end()) {
    throw std::logic_error(std::string("no drive ") + drive + ": in the simulated PC");
  }
  std::shared_ptr<Node> directory = root->second;
  for (const std::string& component : path) {
    // A missing name gets an empty slot from operator[], filled at once with a new directory.
    // Directories made before a later component throws stay in the tree.
    std::shared_ptr<Node>& entry = directory->entries[component];
    if (!entry) {
      entry = std::make_shared<Node>(Node::Kind::directory);
    } else if (entry->kind != Node::Kind::directory) {
      throw std::logic_error("\"" + component + "\" is a file, not a directory");
    }
    directory = entry;
  }
  return directory;
}

// A missing drive or name, or a file in the middle of the path, gives nullptr, while a path that
// is not full still throws from the parser. With no components the result is the drive's root.
std::shared_ptr<Node> SimFileSystem::find(const std::string& path) const {
  const SetUpPath parsed = parse_set_up_path(path);
  const auto root = drives_.find(parsed.drive);
  if (root == drives_.end()) {
    return nullptr;
  }
  std::shared_ptr<Node> node = root->second;
  for (const std::string& component : parsed.components) {
    if (node->kind != Node::Kind::directory) {
      return nullptr;
    }
    const auto entry = node->entries.find(component);
    if (entry == node->entries.end()) {
      return nullptr;
    }
    node = entry->second;
  }
  return node;
}

void SimFileSystem::make_directory(const std::string& path) {
  const SetUpPath parsed = parse_set_up_path(path);
  directory_for_set_up(parsed.drive, parsed.components);
}

void SimFileSystem::write_file(const std::string& path, std::string bytes,
                               FileAttributes attributes) {
  const SetUpPath parsed = parse_set_up_path(path);
  const std::string leaf = leaf_of(parsed, path);
  // The slot reference outlives the temporary pointer to the directory because the tree still owns
  // that directory. Missing parent directories are made on the way.
  std::shared_ptr<Node>& entry =
      directory_for_set_up(parsed.drive, parent_of(parsed))->entries[leaf];
  if (!entry) {
    entry = std::make_shared<Node>(Node::Kind::file);
  } else if (entry->kind != Node::Kind::file) {
    throw std::logic_error("\"" + path + "\" is a directory, not a file");
  }
  // The node stays, so every name linked to it sees the new contents.
  entry->bytes = std::move(bytes);
  // Set on each write, so rewriting with default attributes clears an earlier read-only mark.
  entry->read_only = attributes.read_only;
}

std::optional<std::string> SimFileSystem::read_file(const std::string& path) const {
  // An empty file gives an empty string, distinct from the nullopt of a missing name or a
  // directory.
  const std::shared_ptr<Node> node = find(path);
  if (!node || node->kind != Node::Kind::file) {
    return std::nullopt;
  }
  return node->bytes;
}

bool SimFileSystem::exists(const std::string& path) const {
  return find(path) != nullptr;
}

void SimFileSystem::limit_entries(const std::string& directory, std::size_t free_entries) {
  const std::shared_ptr<Node> node = find(directory);
  if (!node || node->kind != Node::Kind::directory) {
    throw std::logic_error("no directory \"" + directory + "\" to limit");
  }
  node->free_entries = free_entries;
}

void SimFileSystem::add_char_device(const std::string& name, std::string input) {
  // locate compares only what comes before the first dot, so a device is registered without an
  // extension.
  std::shared_ptr<Node>& device = devices_[dos_upper_case(name)];
  if (device) {
    throw std::logic_error("the device \"" + name + "\" exists already");
  }
  device = std::make_shared<Node>(Node::Kind::char_device);
  device->input = std::move(input);
}

std::string SimFileSystem::device_output(const std::string& name) const {
  const auto device = devices_.find(dos_upper_case(name));
  if (device == devices_.end()) {
    throw std::logic_error("no device \"" + name + "\" in the simulated PC");
  }
  return device->second->output;
}

void SimFileSystem::link(const std::string& existing, const std::string& new_path) {
  // Checked before the new path is walked, so a bad source makes no directories. Both names then
  // share one node, and they may lie on different drives.
  const std::shared_ptr<Node> file = find(existing);
  if (!file || file->kind != Node::Kind::file) {
    throw std::logic_error("no file \"" + existing + "\" to link");
  }
  const SetUpPath parsed = parse_set_up_path(new_path);
  const std::string leaf = leaf_of(parsed, new_path);
  std::shared_ptr<Node>& entry =
      directory_for_set_up(parsed.drive, parent_of(parsed))->entries[leaf];
  if (entry) {
    throw std::logic_error("\"" + new_path + "\" exists already");
  }
  entry = file;
}

// A missing last component is no error: `error` stays 0, `node` is null, and `directory` and
// `last` tell where the entry would go. With C: current and DOCS its directory, "a.txt" walks DOCS
// and looks for A.TXT there.
SimFileSystem::Location SimFileSystem::locate(std::string_view name) const {
  Location location;
  char drive = current_drive_;
  if (name.size() >= 2 && name[1] == ':') {
    drive = dos_upper(name[0]);
    name.remove_prefix(2);
  }
  const auto root = drives_.find(drive);
  if (root == drives_.end()) {
    location.error = dos_error::path_not_found;
    return location;
  }
  location.drive = static_cast<std::uint8_t>(drive - 'A');

  std::vector<std::string> path;
  if (!name.empty() && is_dos_separator(name.front())) {
    name.remove_prefix(1);
  } else {
    // at() cannot throw, because add_drive fills both maps together. For the root the stored text
    // is empty and yields one empty piece, which the walk below would refuse if it were kept.
    for (const std::string& component : dos_path::components(current_directories_.at(drive))) {
      if (!component.empty()) {
        path.push_back(component);
      }
    }
  }
  // Even an empty name gives one piece, so path.back() below is valid. Empty pieces stay in:
  // "A\\B" fails in the walk, and "DOCS\" fails on its empty last component.
  for (std::string& component : dos_path::components(name)) {
    path.push_back(std::move(component));
  }

  std::shared_ptr<Node> directory = root->second;
  for (std::size_t index = 0; index + 1 < path.size(); ++index) {
    const std::string& component = path[index];
    // Names are looked up as they stand, so a wildcard matches no directory.
    if (component.empty()) {
      location.error = dos_error::path_not_found;
      return location;
    }
    const auto entry = directory->entries.find(dos_upper_case(component));
    if (entry == directory->entries.end() || entry->second->kind != Node::Kind::directory) {
      location.error = dos_error::path_not_found;
      return location;
    }
    directory = entry->second;
  }
  location.directory = directory;
  location.last = dos_upper_case(path.back());
  if (location.last.empty()) {
    location.error = dos_error::path_not_found;
    return location;
  }
  // A device answers to its name in every directory, whatever the extension.
  const auto device = devices_.find(std::string(dos_path::name_part(location.last)));
  if (device != devices_.end()) {
    location.node = device->second;
    return location;
  }
  if (dos_path::has_wildcard(location.last)) {
    location.wildcard = true;
    return location;
  }
  const auto entry = directory->entries.find(location.last);
  if (entry != directory->entries.end()) {
    location.node = entry->second;
  }
  return location;
}

} // namespace varlosk::sim
