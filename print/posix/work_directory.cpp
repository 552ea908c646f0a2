/*
 * Makes a uniquely named directory, builds file paths in it and deletes the whole tree once.
 */
#include "print/posix/work_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace varlosk::print {

WorkDirectory::WorkDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = base != nullptr && base[0] != '\0' ? base : "/tmp";
  pattern += "/varlosk-print-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    failure_ = "cannot make a directory like " + pattern + ": " + std::strerror(errno);
    return;
  }
  path_ = name.data();
}

WorkDirectory::~WorkDirectory() {
  remove();
}

void WorkDirectory::remove() {
  if (path_.empty()) {
    return;
  }
  // With an error code remove_all reports a failed removal without throwing filesystem_error,
  // which must not leave the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

std::string WorkDirectory::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

} // namespace varlosk::print
