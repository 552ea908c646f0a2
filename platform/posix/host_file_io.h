#pragma once

// One host descriptor behind a DOS handle, with the block that gathers DOS's small calls:
// read-ahead and write-behind on a regular file, whatever the host has ready on a
// character device. Write-behind never moves a failure later: a block is gathered only
// once the host has reserved room for all of it within the file-size limit; otherwise each
// write goes to the host at once, so that the one that does not fit is answered short.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <sys/types.h>

namespace varlosk::posix {

class HostFile {
public:
  enum class Kind : std::uint8_t { disk, character_device };
  // Gathered writes wait in the block until it fills, a cut, a hand-over or the close;
  // immediate writes reach the host before the call returns.
  enum class Writes : std::uint8_t { gathered, immediate };
  enum class Descriptor : std::uint8_t { owned, borrowed };

  static constexpr std::size_t block_size = 64 * 1024;

  // What a host call moved, and the errno that stopped it (0 when nothing did).
  struct Transfer {
    std::size_t count = 0;
    int error_number = 0;
  };

  // `attach` gives it its descriptor. The block is allocated when first needed; where it
  // cannot be had, the file is read and written without gathering.
  HostFile();
  // Closes an owned descriptor; bytes still held are lost (hand them over first).
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  void attach(int descriptor, Kind kind, Writes writes, Descriptor ownership);
  // Asked when a write that goes through finds the disk full: whether room that other files
  // had reserved is free again, so that the write tries once more.
  void when_disk_full(std::function<bool()> free_reserved_room) {
    free_reserved_room_ = std::move(free_reserved_room);
  }

  // Up to `buffer.size()` bytes; 0 at the end. On a character device this waits for one
  // byte at most, and not at all once the run is ended from outside: EINTR then.
  Transfer read(std::span<std::uint8_t> buffer);
  // A read of one byte that the read-ahead answers with nothing else to do: a character
  // device is read a byte per call, and this is the whole of most of those calls.
  bool read_one_held_byte(std::uint8_t& byte) {
    if (read_position_ == read_end_ || held_ != 0) {
      return false;
    }
    byte = block_[read_position_++];
    return true;
  }
  // As many bytes as the read-ahead holds, up to `buffer.size()`, without a host call.
  std::size_t take_held_bytes(std::span<std::uint8_t> buffer) {
    if (held_ != 0) {
      return 0;
    }
    const std::size_t count = std::min(buffer.size(), read_end_ - read_position_);
    if (count == 0) {
      return 0;
    }
    std::memcpy(buffer.data(), block_.get() + read_position_, count);
    read_position_ += count;
    return count;
  }
  // Whether a gathered write hands what is held to the host before it returns.
  enum class HandOver : std::uint8_t { later, now };

  // All of `bytes`, or fewer when the host refuses: then `count` is how many of this
  // call's bytes the host took; bytes held from earlier calls that the host did not take
  // stay held.
  Transfer write(std::span<const std::uint8_t> bytes, HandOver hand_over_now = HandOver::later);
  // Cuts a disk file at its position, after handing over what is held. Returns an errno.
  int cut();
  // Hands the held bytes to the host; those it does not take stay held. Returns an errno.
  int hand_over();
  // Hands over, gives back the room reserved past the file's end, then closes an owned
  // descriptor (never retried). Returns the first errno.
  int close();
  // Forgets input read ahead from a character device.
  void discard_input();
  // Hands over what is held and gives back the room reserved past the file's end, then
  // writes through for a block's worth: whether any room was given back.
  bool give_back_reserved_room();

  [[nodiscard]] int descriptor() const { return descriptor_; }
  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool raw() const { return raw_; }
  void set_raw(bool raw) { raw_ = raw; }
  // Whether the file holds the run's write lock on the host file.
  [[nodiscard]] bool locked() const { return locked_; }
  void set_locked() { locked_ = true; }
  // Whether a write or a cut has gone to the file since it was opened.
  [[nodiscard]] bool changed() const { return changed_; }

private:
  Transfer write_through(std::span<const std::uint8_t> bytes);
  Transfer hand_over_answering(std::size_t own);
  Transfer write_making_room(std::span<const std::uint8_t> bytes);
  bool has_block();
  [[nodiscard]] std::size_t last_chunk_of(std::size_t count) const;
  int drop_read_ahead();
  // Whether the host has room for a whole block from the file's position on.
  bool reserve_block();
  void release_reservation();

  std::unique_ptr<std::uint8_t[]> block_;
  int descriptor_ = -1;
  Kind kind_ = Kind::disk;
  Writes writes_ = Writes::immediate;
  Descriptor ownership_ = Descriptor::borrowed;
  bool raw_ = false;
  bool without_block_ = false;
  bool locked_ = false;
  bool changed_ = false;
  // Read-ahead: block_[read_position_, read_end_) is read from the host, not yet delivered.
  std::size_t read_position_ = 0;
  std::size_t read_end_ = 0;
  // Write-behind: block_[0, held_) is written by DOS, not yet handed to the host.
  std::size_t held_ = 0;
  // The file may not grow past this (the process's file-size limit).
  off_t size_limit_ = 0;
  bool reservations_supported_ = true;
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
