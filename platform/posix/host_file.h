#pragma once

// One host descriptor behind a DOS handle, under the block that gathers DOS's small calls.
// Write-behind never moves a failure later: a block is gathered only once the host has
// reserved room for all of it within the file-size limit; otherwise each write goes to the
// host at once, so that the one that does not fit is answered short.

#include "platform/host/block_file.h"
#include "platform/host/file_key.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <sys/types.h>

namespace varlosk::posix {

// The key of the file that `status` describes.
host::FileKey file_key_of(const struct stat& status);

class HostFile final : public host::BlockFile {
public:
  enum class Descriptor : std::uint8_t { owned, borrowed };

  // `attach` gives it its descriptor. The block is allocated when first needed; where it
  // cannot be had, the file is read and written without gathering.
  HostFile() = default;
  // Closes an owned descriptor; bytes still held are lost (hand them over first).
  ~HostFile();

  void attach(int descriptor, Kind kind, Writes writes, Descriptor ownership);
  // Asked when a write that goes through finds the disk full: whether room that other files
  // had reserved is free again, so that the write tries once more.
  void when_disk_full(std::function<bool()> free_reserved_room) {
    free_reserved_room_ = std::move(free_reserved_room);
  }
  // Hands over what is held and gives back the room reserved past the file's end, then
  // writes through for a block's worth: whether any room was given back.
  bool give_back_reserved_room();

  [[nodiscard]] int descriptor() const { return descriptor_; }
  // The open file's key; nothing where the host cannot tell it.
  [[nodiscard]] std::optional<host::FileKey> key() const;
  // Whether the file holds the run's write lock on the host file.
  [[nodiscard]] bool locked() const { return locked_; }
  void set_locked() { locked_ = true; }

private:
  // On a character device the read waits for input, and not at all once the run is ended
  // from outside: EINTR then.
  Transfer read_from_host(std::span<std::uint8_t> into) override;
  Transfer write_to_host(std::span<const std::uint8_t> bytes) override;
  bool made_room_after(host::HostError error) override;
  host::HostError move_back(std::size_t count) override;
  host::HostError cut_at_position() override;
  Room reserve(std::size_t count) override;
  void wrote_unreserved(std::size_t count) override;
  // Gives back the room reserved past the file's end, then closes an owned descriptor
  // (never retried).
  host::HostError close_host_file() override;
  void release_reservation();

  int descriptor_ = -1;
  Descriptor ownership_ = Descriptor::borrowed;
  bool locked_ = false;
  // The file may not grow past this (the process's file-size limit).
  off_t size_limit_ = 0;
  // Room reserved for blocks to come: [reserved_start_, reserved_end_) of the file, to give
  // back at the close; nothing when reserved_end_ is 0.
  static constexpr off_t reservation_step = 16 * static_cast<off_t>(block_size);
  off_t reserved_start_ = 0;
  off_t reserved_end_ = 0;
  // Bytes still to write through after a block could not be reserved, before trying again.
  std::size_t through_left_ = 0;
  std::function<bool()> free_reserved_room_;
};

} // namespace varlosk::posix
