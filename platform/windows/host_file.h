#pragma once

// One Win32 handle behind a DOS handle, with the block that gathers DOS's small calls:
// read-ahead and write-behind on a disk file, whatever the host has ready on a character
// device or a pipe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace varlosk::windows {

class HostFile {
public:
  enum class Kind : std::uint8_t { disk, character_device };
  enum class Ownership : std::uint8_t { owned, borrowed };

  static constexpr std::size_t block_size = 64 * 1024;

  // What a host call moved, and the Win32 error that stopped it (0 when nothing did).
  struct Transfer {
    std::size_t count = 0;
    std::uint32_t error = 0;
  };

  // `handle` is a Win32 HANDLE. Writes to a disk file are gathered; every other write
  // reaches the host before the call returns.
  HostFile(void* handle, Kind kind, Ownership ownership);
  // Closes an owned handle; bytes still held are lost (hand them over first).
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Up to `buffer.size()` bytes; 0 at the end. On a character device this waits for one
  // byte at most.
  Transfer read(std::span<std::uint8_t> buffer);
  // As many of the bytes already read ahead as fit in `buffer`, without asking the host.
  std::size_t take_held_bytes(std::span<std::uint8_t> buffer);
  // All of `bytes`, or fewer when the host refuses: then `count` is how many of this
  // call's bytes the host took. Held bytes of earlier calls were answered as written,
  // so a failure never waits for a later call: the block only holds what the disk has
  // room for.
  Transfer write(std::span<const std::uint8_t> bytes);
  // Cuts a disk file at its position, after handing over what is held. Returns an error.
  std::uint32_t cut();
  // Hands the held bytes to the host. Returns an error.
  std::uint32_t hand_over();
  // Hands over, then closes an owned handle. Returns the first error.
  std::uint32_t close();
  // Forgets input read ahead from a character device.
  void discard_input();

  [[nodiscard]] void* handle() const { return handle_; }
  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool raw() const { return raw_; }
  void set_raw(bool raw) { raw_ = raw; }

private:
  Transfer write_through(const std::uint8_t* bytes, std::size_t count);
  // Makes the file's allocation reach `end` bytes, so that the bytes held up to there
  // have their room on the disk before the call that gave them returns.
  std::uint32_t reserve(std::uint64_t end);
  std::uint32_t drop_read_ahead();
  [[nodiscard]] std::uint64_t position() const;

  std::unique_ptr<std::uint8_t[]> block_;
  void* handle_;
  Kind kind_;
  Ownership ownership_;
  bool raw_ = false;
  // Read-ahead: block_[read_position_, read_end_) is read from the host, not delivered.
  std::size_t read_position_ = 0;
  std::size_t read_end_ = 0;
  // Write-behind: block_[0, held_) is written by DOS, not yet handed to the host.
  std::size_t held_ = 0;
  // How far the file's allocation is known to reach.
  std::uint64_t reserved_end_ = 0;
};

} // namespace varlosk::windows
