#include "platform/posix/host_process.h"

#include "platform/posix/host_retry.h"
#include "platform/posix/host_signals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace varlosk::posix {

HostProcess::HostProcess() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor, which is this one: those below it are open by now.
    const int opened = retry_on_interrupt([] { return open("/dev/null", O_RDWR | O_NOCTTY); });
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

HostProcess::~HostProcess() {
  end_by_ending_signal();
}

} // namespace varlosk::posix
