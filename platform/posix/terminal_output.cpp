/*
 * Drains the gathered bytes in order, waiting without a time limit while a non-blocking descriptor
 * is full.
 */
#include "platform/posix/terminal_output.h"

#include "platform/posix/host_retry.h"
#include "platform/posix/host_signals.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace varlosk::posix {

void TerminalOutput::flush() {
  std::string_view left = pending_;
  while (!left.empty()) {
    const ssize_t written = write_unless_ended(fd_, left.data(), left.size());
    if (written > 0) {
      // A write may take only part: of 100 bytes with 60 taken, the last 40 go round again.
      left.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the descriptor non-blocking: wait until the terminal takes more.
      pollfd waiting{fd_, POLLOUT, 0};
      if (retry_on_interrupt([&] { return poll(&waiting, 1, -1); }) > 0 &&
          (waiting.revents & POLLOUT) != 0) {
        continue;
      }
    }
    break;
  }
  // Cleared only here because `left` points into this buffer throughout the loop.
  pending_.clear();
}

} // namespace varlosk::posix
