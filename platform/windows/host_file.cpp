#include "platform/windows/host_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace varlosk::windows {

namespace {

// The largest piece one WriteFile or ReadFile is asked to move.
constexpr std::size_t largest_host_transfer = 1 << 20;

} // namespace

HostFile::HostFile(void* handle, Kind kind, Ownership ownership)
    : block_(std::make_unique_for_overwrite<std::uint8_t[]>(block_size)), handle_(handle),
      kind_(kind), ownership_(ownership) {}

HostFile::~HostFile() {
  if (ownership_ == Ownership::owned && handle_ != INVALID_HANDLE_VALUE) {
    CloseHandle(handle_);
  }
}

HostFile::Transfer HostFile::read(std::span<std::uint8_t> buffer) {
  if (held_ > 0) {
    if (const std::uint32_t error = hand_over(); error != 0) {
      return {0, error};
    }
  }
  if (read_position_ == read_end_) {
    read_position_ = read_end_ = 0;
    // A pipe or a character device answers with what it has once it has a byte, so the
    // read never waits for more than the one asked.
    DWORD got = 0;
    if (ReadFile(handle_, block_.get(), static_cast<DWORD>(block_size), &got, nullptr) == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        return {0, 0}; // the writer has gone: the end
      }
      return {0, error};
    }
    read_end_ = got;
  }
  const std::size_t count = std::min(buffer.size(), read_end_ - read_position_);
  std::memcpy(buffer.data(), block_.get() + read_position_, count);
  read_position_ += count;
  return {count, 0};
}

std::size_t HostFile::take_held_bytes(std::span<std::uint8_t> buffer) {
  const std::size_t count = std::min(buffer.size(), read_end_ - read_position_);
  std::memcpy(buffer.data(), block_.get() + read_position_, count);
  read_position_ += count;
  return count;
}

HostFile::Transfer HostFile::write(std::span<const std::uint8_t> bytes) {
  if (kind_ == Kind::disk && read_position_ != read_end_) {
    if (const std::uint32_t error = drop_read_ahead(); error != 0) {
      return {0, error};
    }
  }
  if (kind_ != Kind::disk) {
    return write_through(bytes.data(), bytes.size());
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min(bytes.size() - done, block_size - held_);
    const std::uint64_t end = position() + held_ + chunk;
    if (end > reserved_end_ && reserve(end) != 0) {
      // No room to hold these bytes: they go to the disk now, so that this call takes
      // what fits and meets the failure itself.
      if (const std::uint32_t error = hand_over(); error != 0) {
        held_ = 0;
        return {done, error};
      }
      const Transfer through = write_through(bytes.data() + done, bytes.size() - done);
      return {done + through.count, through.error};
    }
    std::memcpy(block_.get() + held_, bytes.data() + done, chunk);
    held_ += chunk;
    done += chunk;
    if (held_ == block_size) {
      if (const std::uint32_t error = hand_over(); error != 0) {
        const std::size_t lost = held_;
        held_ = 0;
        return {done > lost ? done - lost : 0, error};
      }
    }
  }
  return {done, 0};
}

HostFile::Transfer HostFile::write_through(const std::uint8_t* bytes, std::size_t count) {
  Transfer transfer;
  while (transfer.count < count) {
    const auto piece = static_cast<DWORD>(std::min(count - transfer.count, largest_host_transfer));
    DWORD written = 0;
    if (WriteFile(handle_, bytes + transfer.count, piece, &written, nullptr) == 0) {
      transfer.count += written;
      transfer.error = GetLastError();
      break;
    }
    if (written == 0) {
      transfer.error = ERROR_DISK_FULL;
      break;
    }
    transfer.count += written;
  }
  return transfer;
}

std::uint32_t HostFile::reserve(std::uint64_t end) {
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle_, &size) != 0 && static_cast<std::uint64_t>(size.QuadPart) >= end) {
    reserved_end_ = static_cast<std::uint64_t>(size.QuadPart);
    return 0;
  }
  // A block ahead at a time, so that most writes find their room already there. A
  // file system that keeps no allocation apart from the length is written as it comes.
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(end + block_size);
  if (SetFileInformationByHandle(handle_, FileAllocationInfo, &allocation, sizeof allocation) ==
      0) {
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
      return error;
    }
    reserved_end_ = UINT64_MAX;
    return 0;
  }
  reserved_end_ = end + block_size;
  return 0;
}

std::uint64_t HostFile::position() const {
  LARGE_INTEGER moved{};
  LARGE_INTEGER here{};
  if (SetFilePointerEx(handle_, moved, &here, FILE_CURRENT) == 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(here.QuadPart);
}

std::uint32_t HostFile::cut() {
  if (kind_ != Kind::disk) {
    return 0;
  }
  if (const std::uint32_t error = read_position_ != read_end_ ? drop_read_ahead() : hand_over();
      error != 0) {
    return error;
  }
  return SetEndOfFile(handle_) != 0 ? 0 : GetLastError();
}

std::uint32_t HostFile::hand_over() {
  if (held_ == 0) {
    return 0;
  }
  const Transfer handed = write_through(block_.get(), held_);
  held_ -= handed.count;
  if (held_ > 0) {
    std::memmove(block_.get(), block_.get() + handed.count, held_);
  }
  return handed.error;
}

std::uint32_t HostFile::close() {
  const std::uint32_t handed_over = hand_over();
  held_ = 0;
  std::uint32_t closed = 0;
  if (ownership_ == Ownership::owned && handle_ != INVALID_HANDLE_VALUE) {
    // Allocation reserved past the end is given back when the last handle closes.
    if (CloseHandle(handle_) == 0) {
      closed = GetLastError();
    }
  }
  handle_ = INVALID_HANDLE_VALUE;
  return handed_over != 0 ? handed_over : closed;
}

void HostFile::discard_input() {
  if (kind_ == Kind::character_device) {
    read_position_ = read_end_ = 0;
  }
}

std::uint32_t HostFile::drop_read_ahead() {
  LARGE_INTEGER back{};
  back.QuadPart = -static_cast<LONGLONG>(read_end_ - read_position_);
  read_position_ = read_end_ = 0;
  return SetFilePointerEx(handle_, back, nullptr, FILE_CURRENT) != 0 ? 0 : GetLastError();
}

} // namespace varlosk::windows
