#pragma once

// The write lock that a page file holds for the run: an open file description lock on the
// whole host file, so that a second run in the same directory is refused instead of
// writing its pages into the same files.

namespace varlosk::posix {

enum class FileLock : unsigned char {
  taken,
  // Another open file description holds a lock on the file (another run).
  held_elsewhere,
  // The file system keeps no locks: the file is used without one.
  unavailable,
};

// Takes the lock without waiting for it; it lasts until the description's last descriptor
// is closed.
[[nodiscard]] FileLock lock_whole_file(int descriptor);

} // namespace varlosk::posix
