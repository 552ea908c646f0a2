#include "platform/posix/host_file_lock.h"

#include "platform/posix/host_retry.h"

#include <cerrno>
#include <fcntl.h>

namespace varlosk::posix {

FileLock lock_whole_file(int descriptor) {
#ifdef F_OFD_SETLK
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (retry_on_interrupt([&] { return fcntl(descriptor, F_OFD_SETLK, &whole); }) == 0) {
    return FileLock::taken;
  }
  // Any other failure (ENOLCK, EOPNOTSUPP, a kernel without these locks) means no locks.
  return errno == EAGAIN || errno == EACCES ? FileLock::held_elsewhere : FileLock::unavailable;
#else
  (void)descriptor;
  return FileLock::unavailable;
#endif
}

} // namespace varlosk::posix
