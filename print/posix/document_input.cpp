/*
 * Opens the document read-only and holds the descriptor until destruction, or keeps the reason it
 * could not.
 */
#include "print/posix/document_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varlosk::print {

DocumentInput::DocumentInput(const std::string& path) {
  descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor_ == -1) {
    failure_ = std::strerror(errno);
    return;
  }
  struct stat status {};
  // A directory can be opened for reading, so it is refused here; with descriptor_ back at -1 the
  // destructor closes nothing twice.
  if (fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
    failure_ = std::strerror(EISDIR);
    close(descriptor_);
    descriptor_ = -1;
  }
}

DocumentInput::~DocumentInput() {
  if (descriptor_ != -1) {
    close(descriptor_);
  }
}

bool file_exists(const std::string& path) {
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

} // namespace varlosk::print
