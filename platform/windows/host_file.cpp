#include "platform/windows/host_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace varlosk::windows {

namespace {

// The largest piece one WriteFile is asked to move.
constexpr std::size_t largest_host_transfer = 1 << 20;

} // namespace

std::optional<host::FileKey> file_key_of(void* handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) {
    return std::nullopt;
  }
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined:
  // high 1 and low 2 give 0x100000002.
  return host::FileKey{information.dwVolumeSerialNumber,
                       (std::uint64_t{information.nFileIndexHigh} << 32) |
                           information.nFileIndexLow};
}

HostFile::HostFile(void* handle, Kind kind, Ownership ownership)
    : handle_(handle), ownership_(ownership) {
  set_up(kind, kind == Kind::disk ? Writes::gathered : Writes::immediate);
}

HostFile::~HostFile() {
  if (ownership_ == Ownership::owned && handle_ != INVALID_HANDLE_VALUE) {
    CloseHandle(handle_);
  }
}

HostFile::Transfer HostFile::read_from_host(std::span<std::uint8_t> into) {
  DWORD got = 0;
  if (ReadFile(handle_, into.data(), static_cast<DWORD>(into.size()), &got, nullptr) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return {0, 0}; // the writer has gone: the end
    }
    return {0, error};
  }
  return {got, 0};
}

HostFile::Transfer HostFile::write_to_host(std::span<const std::uint8_t> bytes) {
  Transfer transfer;
  // 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB; after a failure the count still tells how much
  // was written.
  while (transfer.count < bytes.size()) {
    const auto piece =
        static_cast<DWORD>(std::min(bytes.size() - transfer.count, largest_host_transfer));
    DWORD written = 0;
    if (WriteFile(handle_, bytes.data() + transfer.count, piece, &written, nullptr) == 0) {
      transfer.count += written;
      transfer.error = GetLastError();
      break;
    }
    // A success that moved nothing would repeat this loop forever, so it ends as a full disk.
    if (written == 0) {
      transfer.error = ERROR_DISK_FULL;
      break;
    }
    transfer.count += written;
  }
  return transfer;
}

host::HostError HostFile::move_back(std::size_t count) {
  LARGE_INTEGER back{};
  // Made signed before it is negated; an unsigned negation would wrap to a large forward move.
  back.QuadPart = -static_cast<LONGLONG>(count);
  return SetFilePointerEx(handle_, back, nullptr, FILE_CURRENT) != 0 ? 0 : GetLastError();
}

host::HostError HostFile::cut_at_position() {
  return SetEndOfFile(handle_) != 0 ? 0 : GetLastError();
}

HostFile::Room HostFile::reserve(std::size_t count) {
  const std::uint64_t here = position();
  const std::uint64_t end = here + count;
  if (end > reserved_end_) {
    LARGE_INTEGER size{};
    // A file already long enough is left alone: an allocation set below its length would cut it.
    if (GetFileSizeEx(handle_, &size) != 0 && static_cast<std::uint64_t>(size.QuadPart) >= end) {
      reserved_end_ = static_cast<std::uint64_t>(size.QuadPart);
    } else {
      // A block ahead at a time, so that most writes find their room already there. A
      // file system that keeps no allocation apart from the length is written as it comes.
      FILE_ALLOCATION_INFO allocation{};
      allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(end + block_size);
      if (SetFileInformationByHandle(handle_, FileAllocationInfo, &allocation, sizeof allocation) !=
          0) {
        reserved_end_ = end + block_size;
      } else if (const DWORD error = GetLastError();
                 error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        // reserved_end_ stays as it was, so the next call asks the host again.
        return {};
      } else {
        // With the limit at its maximum, later calls skip the request altogether.
        reserved_end_ = UINT64_MAX;
      }
    }
  }
  return {Room::Answer::reserved,
          static_cast<std::size_t>(std::min<std::uint64_t>(reserved_end_ - here, SIZE_MAX))};
}

host::HostError HostFile::close_host_file() {
  host::HostError closed = 0;
  if (ownership_ == Ownership::owned && handle_ != INVALID_HANDLE_VALUE &&
      CloseHandle(handle_) == 0) {
    closed = GetLastError();
  }
  // Keeps the destructor from closing the handle again, even when this close failed.
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}

std::optional<host::FileKey> HostFile::key() const {
  return file_key_of(handle_);
}

std::uint64_t HostFile::position() const {
  LARGE_INTEGER moved{};
  LARGE_INTEGER here{};
  if (SetFilePointerEx(handle_, moved, &here, FILE_CURRENT) == 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(here.QuadPart);
}

} // namespace varlosk::windows
