/*
 * Opens a file for writing, emptied if it exists and closed on exec, and closes it on destruction.
 */
#include "print/posix/captured_output.h"

#include <fcntl.h>
#include <unistd.h>

namespace varlosk::print {

CapturedOutput::CapturedOutput(const std::string& path)
    : descriptor_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}

CapturedOutput::~CapturedOutput() {
  if (descriptor_ != -1) {
    close(descriptor_);
  }
}

} // namespace varlosk::print
