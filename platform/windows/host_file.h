#pragma once

// One Win32 handle behind a DOS handle, under the block that gathers DOS's small calls.
// Writes to a disk file are gathered as far as the file's allocation on the disk reaches;
// every other write reaches the host before the call returns.

#include "platform/host/block_file.h"
#include "platform/host/file_key.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varlosk::windows {

// The key of the file open behind the Win32 HANDLE `handle`.
std::optional<host::FileKey> file_key_of(void* handle);

class HostFile final : public host::BlockFile {
public:
  enum class Ownership : std::uint8_t { owned, borrowed };

  // `handle` is a Win32 HANDLE.
  HostFile(void* handle, Kind kind, Ownership ownership);
  // Closes an owned handle; bytes still held are lost (hand them over first).
  ~HostFile();

  [[nodiscard]] void* handle() const { return handle_; }
  // The open file's key; nothing where the host cannot tell it.
  [[nodiscard]] std::optional<host::FileKey> key() const;

private:
  // A pipe or a character device answers with what it has once it has a byte.
  Transfer read_from_host(std::span<std::uint8_t> into) override;
  Transfer write_to_host(std::span<const std::uint8_t> bytes) override;
  host::HostError move_back(std::size_t count) override;
  host::HostError cut_at_position() override;
  // Makes the file's allocation reach `count` bytes past its position, so that the bytes
  // held up to there have their room on the disk before the call that gave them returns.
  Room reserve(std::size_t count) override;
  // Allocation reserved past the end is given back when the last handle closes.
  host::HostError close_host_file() override;
  [[nodiscard]] std::uint64_t position() const;

  void* handle_;
  Ownership ownership_;
  // How far the file's allocation is known to reach.
  std::uint64_t reserved_end_ = 0;
};

} // namespace varlosk::windows
