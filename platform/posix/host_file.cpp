#include "platform/posix/host_file.h"

#include "platform/posix/host_extensions.h"
#include "platform/posix/host_retry.h"
#include "platform/posix/host_signals.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace varlosk::posix {

namespace {

host::HostError last_error() {
  return static_cast<host::HostError>(errno);
}

off_t file_size_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<off_t>::max())) {
    return std::numeric_limits<off_t>::max();
  }
  return static_cast<off_t>(limit.rlim_cur);
}

} // namespace

host::FileKey file_key_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

HostFile::~HostFile() {
  if (ownership_ == Descriptor::owned && descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void HostFile::attach(int descriptor, Kind kind, Writes writes, Descriptor ownership) {
  descriptor_ = descriptor;
  ownership_ = ownership;
  if (writes == Writes::gathered) {
    size_limit_ = file_size_limit();
    if (kind == Kind::disk && !keeps_reservations(descriptor)) {
      writes = Writes::immediate;
    }
  }
  set_up(kind, writes);
}

HostFile::Transfer HostFile::read_from_host(std::span<std::uint8_t> into) {
  if (kind() == Kind::character_device && !wait_for_input(descriptor_)) {
    return {0, EINTR};
  }
  const ssize_t got =
      retry_on_interrupt([&] { return ::read(descriptor_, into.data(), into.size()); });
  if (got < 0) {
    return {0, last_error()};
  }
  return {static_cast<std::size_t>(got), 0};
}

HostFile::Transfer HostFile::write_to_host(std::span<const std::uint8_t> bytes) {
  Transfer transfer;
  while (transfer.count < bytes.size()) {
    const std::uint8_t* const rest = bytes.data() + transfer.count;
    const std::size_t left = bytes.size() - transfer.count;
    // A disk file never waits for a reader; anything else may, until the run is ended.
    const ssize_t written =
        kind() == Kind::disk ? retry_on_interrupt([&] { return ::write(descriptor_, rest, left); })
                             : write_unless_ended(descriptor_, rest, left);
    if (written < 0) {
      transfer.error = last_error();
      break;
    }
    if (written == 0) {
      transfer.error = ENOSPC;
      break;
    }
    transfer.count += static_cast<std::size_t>(written);
  }
  return transfer;
}

// Room that other files had reserved counts as taken until they give it back.
bool HostFile::made_room_after(host::HostError error) {
  return (error == ENOSPC || error == EDQUOT) && free_reserved_room_ && free_reserved_room_();
}

host::HostError HostFile::move_back(std::size_t count) {
  return lseek(descriptor_, -static_cast<off_t>(count), SEEK_CUR) < 0 ? last_error() : 0;
}

host::HostError HostFile::cut_at_position() {
  const off_t position = lseek(descriptor_, 0, SEEK_CUR);
  if (position < 0) {
    return last_error();
  }
  // A file that ends where it would be cut is left alone: on ext4 a cut to length 0 makes
  // the close wait for the file's whole data to start going to the disk.
  struct stat status {};
  if (fstat(descriptor_, &status) == 0 && status.st_size == position) {
    return 0;
  }
  if (retry_on_interrupt([&] { return ftruncate(descriptor_, position); }) != 0) {
    return last_error();
  }
  reserved_start_ = reserved_end_ = 0;
  return 0;
}

// Space the host has reserved cannot run out under a write, whatever a disk or a quota
// holds by then, so that a block's hand-over fails for room only where the host does not
// keep its reservations. The room asked for is always a whole block from the position.
HostFile::Room HostFile::reserve(std::size_t /*count*/) {
  if (through_left_ > 0) {
    return {};
  }
  const off_t start = lseek(descriptor_, 0, SEEK_CUR);
  const auto block = static_cast<off_t>(block_size);
  if (start < 0 || start > size_limit_ - block) {
    through_left_ = block_size;
    return {};
  }
  const auto reserved_from_start = [&] {
    return Room{Room::Answer::reserved, static_cast<std::size_t>(reserved_end_ - start)};
  };
  if (start >= reserved_start_ && start + block <= reserved_end_) {
    return reserved_from_start();
  }
  // Many blocks at a time, so that the disk lays the file out in long runs; a disk or a
  // quota with room for less still gathers one block.
  for (const off_t length : {std::min(reservation_step, size_limit_ - start), block}) {
    reserved_start_ = start;
    reserved_end_ = start;
    if (retry_on_interrupt([&] { return reserve_file_space(descriptor_, start, length); }) == 0) {
      reserved_end_ = start + length;
      return reserved_from_start();
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
      return {Room::Answer::unsupported, 0};
    }
    // What the failed reservation may have taken goes back.
    release_reservation();
  }
  // No room for a whole block: the next block's worth of writes go through.
  through_left_ = block_size;
  return {};
}

void HostFile::wrote_unreserved(std::size_t count) {
  through_left_ -= std::min(through_left_, count);
}

// A cut at the file's own length frees what is reserved past it.
void HostFile::release_reservation() {
  struct stat status {};
  if (fstat(descriptor_, &status) == 0) {
    (void)retry_on_interrupt([&] { return ftruncate(descriptor_, status.st_size); });
  }
  reserved_start_ = reserved_end_ = 0;
}

host::HostError HostFile::close_host_file() {
  if (reserved_end_ > 0 && descriptor_ >= 0) {
    release_reservation();
  }
  host::HostError closed = 0;
  if (ownership_ == Descriptor::owned && descriptor_ >= 0 && ::close(descriptor_) != 0 &&
      errno != EINTR) {
    closed = last_error();
  }
  descriptor_ = -1;
  return closed;
}

std::optional<host::FileKey> HostFile::key() const {
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) {
    return std::nullopt;
  }
  return file_key_of(status);
}

bool HostFile::give_back_reserved_room() {
  if (reserved_end_ == 0 || hand_over() != 0) {
    return false;
  }
  release_reservation();
  through_left_ = block_size;
  return true;
}

} // namespace varlosk::posix
