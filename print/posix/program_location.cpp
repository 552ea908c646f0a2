#include "print/posix/program_location.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace varlosk::print {

namespace {

constexpr std::string_view program_name = "varlosk";

std::string own_directory() {
  char own[PATH_MAX];
  const auto length = readlink("/proc/self/exe", own, sizeof own - 1);
  if (length <= 0) {
    return {};
  }
  std::string path(own, static_cast<std::size_t>(length));
  path.erase(path.rfind('/') + 1);
  return path;
}

bool is_program(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The directories of PATH, in order. An entry that is not a full path (an empty one stands
// for the working directory) is left out: varlosk runs in the work directory, and a
// varlosk in whatever directory the user is in is no program to trust.
std::vector<std::string> path_directories() {
  std::vector<std::string> directories;
  const char* path = std::getenv("PATH");
  if (path == nullptr) {
    return directories;
  }
  std::string_view rest = path;
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (entry.starts_with('/')) {
      directories.emplace_back(std::string(entry) + "/");
    }
    if (colon == std::string_view::npos) {
      return directories;
    }
    rest.remove_prefix(colon + 1);
  }
}

// The directories looked in before PATH's, in order.
std::vector<std::string> own_directories() {
  std::vector<std::string> directories;
  if (std::string own = own_directory(); !own.empty()) {
    directories.push_back(std::move(own));
  }
  directories.push_back(VARLOSK_PRINT_INSTALLED_BINDIR "/");
  return directories;
}

} // namespace

std::vector<std::string> varlosk_places() {
  std::vector<std::string> places;
  for (const std::string& directory : own_directories()) {
    places.push_back(directory + std::string(program_name));
  }
  places.push_back("the directories of PATH");
  return places;
}

std::string find_varlosk() {
  std::vector<std::string> directories = own_directories();
  for (std::string& directory : path_directories()) {
    directories.push_back(std::move(directory));
  }
  for (const std::string& directory : directories) {
    const std::string candidate = directory + std::string(program_name);
    if (is_program(candidate)) {
      return candidate;
    }
  }
  return {};
}

} // namespace varlosk::print
