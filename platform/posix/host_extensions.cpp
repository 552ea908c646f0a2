#include "platform/posix/host_extensions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#include <sys/vfs.h>
#endif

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

bool keeps_reservations(int descriptor) {
#if defined(__linux__)
  // Only where a write into reserved room is known not to fail for space. A copy-on-write
  // file system (btrfs, ZFS, bcachefs) writes each block anew and can; so can what lies
  // under an overlay, a network or a FUSE file system, which report their own type.
  // The magic numbers are 32 bits; f_type is a signed word of the host's size.
  constexpr std::array<std::uint32_t, 3> keeping = {
      0xEF53,     // ext2, ext3, ext4
      0x58465342, // XFS
      0x01021994, // tmpfs
  };
  struct statfs file_system {};
  return fstatfs(descriptor, &file_system) == 0 &&
         std::find(keeping.begin(), keeping.end(),
                   static_cast<std::uint32_t>(file_system.f_type)) != keeping.end();
#else
  // Where reserve_file_space reserves nothing, there is nothing to keep.
  (void)descriptor;
  return true;
#endif
}

std::uint16_t random_16_bits() {
  std::uint16_t bits = 0;
#if defined(__linux__)
  // GRND_NONBLOCK: early in a boot, before the pool is ready, the fallback is enough.
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
#endif
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  bits = static_cast<std::uint16_t>(static_cast<unsigned long>(getpid()) ^
                                    static_cast<unsigned long>(now.tv_nsec));
  return bits;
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
