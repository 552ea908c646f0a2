#pragma once

// The host calls that Linux has and other POSIX systems may not, each with the way the
// program does without it. A port to another system changes this file's source alone.

#include <cstdint>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>

namespace varlosk::posix {

// Reserves `length` bytes of room from `start` without changing the file's size: 0, or -1
// with errno (EOPNOTSUPP where the host cannot reserve; the writes then go through as
// they come).
int reserve_file_space(int descriptor, off_t start, off_t length);

// Whether room reserved in the file is known to be kept for the writes into it: on the file
// systems that keep it (ext2 to ext4, XFS, tmpfs) and nowhere else. Elsewhere the host
// gathers nothing, so that no acknowledged byte waits in a block.
bool keeps_reservations(int descriptor);

// 16 bits from the host's random source; without one, what differs between two runs.
std::uint16_t random_16_bits();

// A pipe read as a document holds at least `capacity` bytes where the host lets it grow;
// elsewhere it stays as it is.
void enlarge_pipe(int descriptor, int capacity);

// Waits until `waiting` is ready, with the signal mask `mask` for the wait alone, as
// ppoll(2) does.
int poll_with_mask(pollfd& waiting, const sigset_t& mask);

} // namespace varlosk::posix
