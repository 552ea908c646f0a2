/*
 * Opens a file for writing, emptied or newly made with mode 0600, and closes it on destruction.
 */
#include "print/posix/output_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace varlosk::print {

OutputFile::OutputFile(const std::string& path)
    : descriptor_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}

OutputFile::~OutputFile() {
  if (descriptor_ != -1) {
    close(descriptor_);
  }
}

} // namespace varlosk::print
