#include "platform/windows/host_errors.h"

#include "platform/dos.h"

#include <windows.h>

namespace varlosk::windows {

namespace {

using Kind = DosFailure::Kind;

constexpr unsigned bit(HostOperation operation) {
  return 1u << static_cast<unsigned>(operation);
}

constexpr unsigned opening = bit(HostOperation::open) | bit(HostOperation::create);
constexpr unsigned transfers = bit(HostOperation::read) | bit(HostOperation::write) |
                               bit(HostOperation::write_behind) | bit(HostOperation::close);

// Win32's codes up to this one are DOS's own extended errors.
constexpr std::uint32_t last_dos_error = 88;
// Extended errors that have no name in the DOS interface.
constexpr std::uint16_t insufficient_disk_space = 0x27;

constexpr DosFailure error(std::uint8_t code, std::uint16_t extended) {
  return {Kind::error, code, extended};
}

constexpr DosFailure critical(std::uint8_t code) {
  return {Kind::critical, code, extended_error_of_critical(code)};
}

bool is_disk_full(std::uint32_t win32_error) {
  return win32_error == ERROR_DISK_FULL || win32_error == ERROR_HANDLE_DISK_FULL;
}

// Broken, being closed, or no process at the other end: each is how Windows tells of a
// pipe whose other end has gone, whichever moment of its closing the call met.
bool is_closed_pipe(std::uint32_t win32_error) {
  return win32_error == ERROR_BROKEN_PIPE || win32_error == ERROR_NO_DATA ||
         win32_error == ERROR_PIPE_NOT_CONNECTED;
}

} // namespace

DosFailure dos_failure_for(std::uint32_t win32_error, HostOperation operation) {
  const bool is_open = (bit(operation) & opening) != 0;
  const bool is_transfer = (bit(operation) & transfers) != 0;
  switch (win32_error) {
  case ERROR_WRITE_PROTECT:
    return critical(0);
  case ERROR_BAD_UNIT:
    return critical(1);
  case ERROR_NOT_READY:
    return critical(2);
  default:
    break;
  }
  if (is_disk_full(win32_error)) {
    if (operation == HostOperation::create) {
      return error(dos_error::access_denied, extended_error::cannot_make_directory_entry);
    }
    if (operation == HostOperation::write) {
      return {Kind::short_transfer, 0, 0};
    }
    if (operation != HostOperation::open) {
      return error(dos_error::access_denied, insufficient_disk_space);
    }
  }
  if (is_closed_pipe(win32_error)) {
    // A pipe whose reader has gone takes part of a write, like a full disk.
    if (operation == HostOperation::write) {
      return {Kind::short_transfer, 0, 0};
    }
    if (operation == HostOperation::read) {
      return {Kind::short_transfer, 0, 0}; // its writer has gone: the end
    }
  }
  if (is_open) {
    switch (win32_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
      return error(static_cast<std::uint8_t>(win32_error), static_cast<std::uint16_t>(win32_error));
    case ERROR_SHARING_VIOLATION:
      return error(dos_error::access_denied, extended_error::sharing_violation);
    case ERROR_LOCK_VIOLATION:
      return error(dos_error::access_denied, extended_error::lock_violation);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return error(dos_error::path_not_found, dos_error::path_not_found);
    default:
      if (win32_error <= last_dos_error && win32_error != 0) {
        return error(dos_error::access_denied, static_cast<std::uint16_t>(win32_error));
      }
      return critical(12);
    }
  }
  if (is_transfer && (win32_error == ERROR_ACCESS_DENIED || win32_error == ERROR_INVALID_HANDLE)) {
    return error(dos_error::access_denied, dos_error::access_denied);
  }
  return critical(12);
}

} // namespace varlosk::windows
