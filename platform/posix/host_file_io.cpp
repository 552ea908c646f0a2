#include "platform/posix/host_file_io.h"

#include "platform/posix/host_extensions.h"
#include "platform/posix/host_retry.h"
#include "platform/posix/host_signals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace varlosk::posix {

namespace {

HostFile::Transfer write_all(int descriptor, HostFile::Kind kind, const std::uint8_t* bytes,
                             std::size_t count) {
  HostFile::Transfer transfer;
  while (transfer.count < count) {
    const std::uint8_t* const rest = bytes + transfer.count;
    const std::size_t left = count - transfer.count;
    // A disk file never waits for a reader; anything else may, until the run is ended.
    const ssize_t written =
        kind == HostFile::Kind::disk
            ? retry_on_interrupt([&] { return ::write(descriptor, rest, left); })
            : write_unless_ended(descriptor, rest, left);
    if (written < 0) {
      transfer.error_number = errno;
      break;
    }
    if (written == 0) {
      transfer.error_number = ENOSPC;
      break;
    }
    transfer.count += static_cast<std::size_t>(written);
  }
  return transfer;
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

HostFile::HostFile() = default;

HostFile::~HostFile() {
  if (ownership_ == Descriptor::owned && descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void HostFile::attach(int descriptor, Kind kind, Writes writes, Descriptor ownership) {
  descriptor_ = descriptor;
  kind_ = kind;
  writes_ = writes;
  ownership_ = ownership;
  if (writes_ == Writes::gathered) {
    size_limit_ = file_size_limit();
    if (kind_ == Kind::disk && !keeps_reservations(descriptor)) {
      writes_ = Writes::immediate;
    }
  }
}

HostFile::Transfer HostFile::read(std::span<std::uint8_t> buffer) {
  if (held_ > 0) {
    if (const int error_number = hand_over(); error_number != 0) {
      return {0, error_number};
    }
  }
  if (read_position_ == read_end_) {
    read_position_ = read_end_ = 0;
    if (kind_ == Kind::character_device && !wait_for_input(descriptor_)) {
      return {0, EINTR};
    }
    // Without a block the read goes straight into the caller's buffer.
    const std::span<std::uint8_t> into =
        has_block() ? std::span<std::uint8_t>(block_.get(), block_size) : buffer;
    const ssize_t got =
        retry_on_interrupt([&] { return ::read(descriptor_, into.data(), into.size()); });
    if (got < 0) {
      return {0, errno};
    }
    if (into.data() == buffer.data()) {
      return {static_cast<std::size_t>(got), 0};
    }
    read_end_ = static_cast<std::size_t>(got);
  }
  return {take_held_bytes(buffer), 0};
}

HostFile::Transfer HostFile::write(std::span<const std::uint8_t> bytes, HandOver hand_over_now) {
  changed_ = true;
  if (kind_ == Kind::disk && read_position_ != read_end_) {
    if (const int error_number = drop_read_ahead(); error_number != 0) {
      return {0, error_number};
    }
  }
  if (writes_ == Writes::immediate || !has_block()) {
    return write_through(bytes);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Bytes left held by a failed hand-over go first, and nothing more is gathered.
    if (held_ > 0 && !reservations_supported_) {
      if (const int error_number = hand_over(); error_number != 0) {
        return {done, error_number};
      }
    }
    if (held_ == 0 && !reserve_block()) {
      const Transfer through = write_making_room(bytes.subspan(done));
      through_left_ -= std::min(through_left_, through.count);
      return {done + through.count, through.error_number};
    }
    const std::size_t chunk = std::min(bytes.size() - done, block_size - held_);
    std::memcpy(block_.get() + held_, bytes.data() + done, chunk);
    held_ += chunk;
    done += chunk;
    if (held_ == block_size) {
      if (const Transfer handed = hand_over_answering(chunk); handed.error_number != 0) {
        return {done - chunk + handed.count, handed.error_number};
      }
    }
  }
  if (hand_over_now == HandOver::now && held_ > 0) {
    const std::size_t own = std::min(held_, last_chunk_of(bytes.size()));
    if (const Transfer handed = hand_over_answering(own); handed.error_number != 0) {
      return {done - own + handed.count, handed.error_number};
    }
  }
  return {done, 0};
}

// The held bytes to the host, the last `own` of them this call's: how many of those the
// host took. The failure belongs to this call, and the bytes of earlier calls, which DOS
// has acknowledged, are never dropped: those the host did not take stay held for the
// close, and the file writes through from then on, since the host's reservation was no
// guarantee (a copy-on-write file system can fail a write into reserved room).
HostFile::Transfer HostFile::hand_over_answering(std::size_t own) {
  const std::size_t earlier = held_ - own;
  const Transfer handed = write_making_room({block_.get(), held_});
  if (handed.error_number == 0) {
    held_ = 0;
    return handed;
  }
  if (handed.count >= earlier) {
    held_ = 0;
    return {handed.count - earlier, handed.error_number};
  }
  held_ = earlier - handed.count;
  std::memmove(block_.get(), block_.get() + handed.count, held_);
  reservations_supported_ = false;
  return {0, handed.error_number};
}

// A write that finds the disk full tries once more when other files give back room they
// had reserved.
HostFile::Transfer HostFile::write_making_room(std::span<const std::uint8_t> bytes) {
  Transfer written = write_all(descriptor_, kind_, bytes.data(), bytes.size());
  if ((written.error_number == ENOSPC || written.error_number == EDQUOT) && free_reserved_room_ &&
      free_reserved_room_()) {
    const Transfer again =
        write_all(descriptor_, kind_, bytes.data() + written.count, bytes.size() - written.count);
    written = {written.count + again.count, again.error_number};
  }
  return written;
}

bool HostFile::has_block() {
  if (!block_ && !without_block_) {
    block_.reset(new (std::nothrow) std::uint8_t[block_size]);
    without_block_ = !block_;
  }
  return block_ != nullptr;
}

// How many of a call's `count` bytes can still be held after it: those after the last
// block it filled.
std::size_t HostFile::last_chunk_of(std::size_t count) const {
  return count < held_ ? count : held_;
}

HostFile::Transfer HostFile::write_through(std::span<const std::uint8_t> bytes) {
  return write_all(descriptor_, kind_, bytes.data(), bytes.size());
}

// Space the host has reserved cannot run out under a write, whatever a disk or a quota
// holds by then, so that a block's hand-over fails for room only where the host does not
// keep its reservations.
bool HostFile::reserve_block() {
  if (through_left_ > 0 || !reservations_supported_) {
    return false;
  }
  const off_t start = lseek(descriptor_, 0, SEEK_CUR);
  const auto block = static_cast<off_t>(block_size);
  if (start < 0 || start > size_limit_ - block) {
    through_left_ = block_size;
    return false;
  }
  if (start >= reserved_start_ && start + block <= reserved_end_) {
    return true;
  }
  // Many blocks at a time, so that the disk lays the file out in long runs; a disk or a
  // quota with room for less still gathers one block.
  for (const off_t length : {std::min(reservation_step, size_limit_ - start), block}) {
    reserved_start_ = start;
    reserved_end_ = start;
    if (retry_on_interrupt([&] { return reserve_file_space(descriptor_, start, length); }) == 0) {
      reserved_end_ = start + length;
      return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
      reservations_supported_ = false;
      return false;
    }
    // What the failed reservation may have taken goes back.
    release_reservation();
  }
  // No room for a whole block: the next block's worth of writes go through.
  through_left_ = block_size;
  return false;
}

// A cut at the file's own length frees what is reserved past it.
void HostFile::release_reservation() {
  struct stat status {};
  if (fstat(descriptor_, &status) == 0) {
    (void)retry_on_interrupt([&] { return ftruncate(descriptor_, status.st_size); });
  }
  reserved_start_ = reserved_end_ = 0;
}

int HostFile::cut() {
  if (kind_ != Kind::disk) {
    return 0;
  }
  changed_ = true;
  if (const int error_number = read_position_ != read_end_ ? drop_read_ahead() : hand_over();
      error_number != 0) {
    return error_number;
  }
  const off_t position = lseek(descriptor_, 0, SEEK_CUR);
  if (position < 0) {
    return errno;
  }
  // A file that ends where it would be cut is left alone: on ext4 a cut to length 0 makes
  // the close wait for the file's whole data to start going to the disk.
  struct stat status {};
  if (fstat(descriptor_, &status) == 0 && status.st_size == position) {
    return 0;
  }
  if (retry_on_interrupt([&] { return ftruncate(descriptor_, position); }) != 0) {
    return errno;
  }
  reserved_start_ = reserved_end_ = 0;
  return 0;
}

int HostFile::hand_over() {
  if (held_ == 0) {
    return 0;
  }
  const Transfer handed = write_making_room({block_.get(), held_});
  held_ -= handed.count;
  if (held_ > 0) {
    std::memmove(block_.get(), block_.get() + handed.count, held_);
  }
  return handed.error_number;
}

int HostFile::close() {
  const int handed_over = hand_over();
  held_ = 0;
  if (reserved_end_ > 0 && descriptor_ >= 0) {
    release_reservation();
  }
  int closed = 0;
  if (ownership_ == Descriptor::owned && descriptor_ >= 0 && ::close(descriptor_) != 0 &&
      errno != EINTR) {
    closed = errno;
  }
  descriptor_ = -1;
  return handed_over != 0 ? handed_over : closed;
}

bool HostFile::give_back_reserved_room() {
  if (reserved_end_ == 0 || hand_over() != 0) {
    return false;
  }
  release_reservation();
  through_left_ = block_size;
  return true;
}

void HostFile::discard_input() {
  if (kind_ == Kind::character_device) {
    read_position_ = read_end_ = 0;
  }
}

int HostFile::drop_read_ahead() {
  const auto unread = static_cast<off_t>(read_end_ - read_position_);
  read_position_ = read_end_ = 0;
  return lseek(descriptor_, -unread, SEEK_CUR) < 0 ? errno : 0;
}

} // namespace varlosk::posix
