#include "platform/posix/host_extensions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/select.h>

namespace varlosk::posix {

int reserve_file_space(int descriptor, off_t start, off_t length) {
#if defined(__linux__)
  return fallocate(descriptor, FALLOC_FL_KEEP_SIZE, start, length);
#else
  // posix_fallocate would grow the file, which a reservation must not.
  (void)descriptor;
  (void)start;
  (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

void enlarge_pipe(int descriptor, int capacity) {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
  // A pipe that cannot grow (a user's limit on pipe memory) works as it is.
  if (fcntl(descriptor, F_GETPIPE_SZ) < capacity) {
    (void)fcntl(descriptor, F_SETPIPE_SZ, capacity);
  }
#else
  (void)descriptor;
  (void)capacity;
#endif
}

int poll_with_mask(pollfd& waiting, const sigset_t& mask) {
#if defined(__linux__)
  return ppoll(&waiting, 1, nullptr, &mask);
#else
  // pselect changes the mask for the wait as atomically as ppoll does.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(waiting.fd, &readable);
  const int ready = pselect(waiting.fd + 1, &readable, nullptr, nullptr, nullptr, &mask);
  waiting.revents = ready > 0 ? POLLIN : 0;
  return ready;
#endif
}

} // namespace varlosk::posix
