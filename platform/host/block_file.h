#pragma once

// The block that gathers DOS's small calls on one host file: read-ahead on every file,
// write-behind on a disk file whose room the host has reserved. The logic is here once;
// each host derives its file from BlockFile and supplies the few host calls it rests on.
// A DOS read or write that the block answers makes no host call and no virtual call.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace varlosk::host {

// A host call's error in the host's own numbering: an errno value on POSIX, a Win32
// error code on Windows. 0 is none.
using HostError = std::uint32_t;

class BlockFile {
public:
  enum class Kind : std::uint8_t { disk, character_device };
  // Gathered writes wait in the block until it fills, a cut, a hand-over or the close;
  // immediate writes reach the host before the call returns.
  enum class Writes : std::uint8_t { gathered, immediate };
  // Whether a gathered write hands what is held to the host before it returns.
  enum class HandOver : std::uint8_t { later, now };

  static constexpr std::size_t block_size = 64 * 1024;

  // What a host call moved, and the error that stopped it (0 when nothing did).
  struct Transfer {
    std::size_t count = 0;
    HostError error = 0;
  };

  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Up to `buffer.size()` bytes; 0 at the end. On a character device this waits for one
  // byte at most.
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
  // All of `bytes`, or fewer when the host refuses: then `count` is how many of this
  // call's bytes the host took. A block is gathered only once the host has room for all
  // of it, so that a write that does not fit is answered short by the call that makes it.
  Transfer write(std::span<const std::uint8_t> bytes, HandOver hand_over_now = HandOver::later);
  // Cuts a disk file at its position, after handing over what is held.
  HostError cut();
  // Hands the held bytes to the host; those it does not take stay held. While the file
  // waits for the host to make room, it refuses with the error that the host met.
  HostError hand_over();
  // Hands over, then lets the host close its file. Returns the first error.
  HostError close();
  // Forgets input read ahead from a character device.
  void discard_input();

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool raw() const { return raw_; }
  void set_raw(bool raw) { raw_ = raw; }
  // Whether a write or a cut has gone to the file since it was opened.
  [[nodiscard]] bool changed() const { return changed_; }

protected:
  // What the host answers when asked for room: reserved, with `ahead` bytes from the
  // file's position known to have it; refused for now; or never to be had on this file.
  struct Room {
    enum class Answer : std::uint8_t { reserved, refused, unsupported };
    Answer answer = Answer::refused;
    std::size_t ahead = 0;
  };

  BlockFile() = default;
  ~BlockFile() = default;

  void set_up(Kind kind, Writes writes) {
    kind_ = kind;
    writes_ = writes;
  }

  // The host calls. Each moves the host file's position as the host's own call does.
  // Into `into`, as much as the host has; a character device waits for a byte first.
  virtual Transfer read_from_host(std::span<std::uint8_t> into) = 0;
  // All of `bytes`, or as many as the host took before its error.
  virtual Transfer write_to_host(std::span<const std::uint8_t> bytes) = 0;
  // Whether room was made on the disk after a write failed with `error`, so that the
  // rest of it is tried once more: never, unless the host frees room it holds elsewhere.
  virtual bool made_room_after(HostError /*error*/) { return false; }
  // Moves the file's position `count` bytes back.
  virtual HostError move_back(std::size_t count) = 0;
  // Ends the file at its position.
  virtual HostError cut_at_position() = 0;
  // Room for the first `count` bytes from the file's position.
  virtual Room reserve(std::size_t count) = 0;
  // Told how many bytes went to the host unreserved after a refusal, for a host that
  // waits a while before it asks for room again.
  virtual void wrote_unreserved(std::size_t /*count*/) {}
  // Gives back what the file reserved and closes it.
  virtual HostError close_host_file() = 0;

private:
  bool has_block();
  // Whether the host has room for the held bytes and `count` more: a block that already
  // has its room answers without asking.
  bool has_room_for(std::size_t count) {
    return (held_ != 0 && held_ + count <= room_ahead_) || reserve_room(held_ + count);
  }
  bool reserve_room(std::size_t count);
  Transfer write_unreserved(std::span<const std::uint8_t> bytes, std::size_t done);
  Transfer write_making_room(std::span<const std::uint8_t> bytes);
  Transfer hand_over_answering(std::size_t own);
  Transfer hand_block_to_host();
  HostError drop_read_ahead();

  std::unique_ptr<std::uint8_t[]> block_;
  Kind kind_ = Kind::disk;
  Writes writes_ = Writes::immediate;
  bool raw_ = false;
  bool changed_ = false;
  bool without_block_ = false;
  // Cleared for good when the host cannot reserve, or a reserved block's hand-over failed.
  bool gathering_ = true;
  // Read-ahead: block_[read_position_, read_end_) is read from the host, not yet delivered.
  std::size_t read_position_ = 0;
  std::size_t read_end_ = 0;
  // Write-behind: block_[0, held_) is written by DOS, not yet handed to the host.
  std::size_t held_ = 0;
  // While bytes are held: how many bytes from the host file's position have their room.
  std::size_t room_ahead_ = 0;
  // While the host makes room after a failed write: that write's error.
  HostError making_room_ = 0;
};

} // namespace varlosk::host
