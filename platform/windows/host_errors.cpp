#include "platform/windows/host_errors.h"

#include "platform/dos.h"
#include "platform/host/host_error_table.h"

#include <windows.h>

#include <array>

namespace varlosk::windows {

namespace {

constexpr unsigned read_or_write =
    operation_bit(HostOperation::read) | operation_bit(HostOperation::write);
// What a full disk fails other than a create or a DOS write.
constexpr unsigned other_than_writes = operation_bit(HostOperation::read) |
                                       operation_bit(HostOperation::write_behind) |
                                       operation_bit(HostOperation::close);

// Win32's codes up to this one are DOS's own extended errors.
constexpr std::uint32_t last_dos_error = 88;

constexpr DosFailure no_path = dos_refusal(dos_error::path_not_found, dos_error::path_not_found);
constexpr DosFailure denied = dos_refusal(dos_error::access_denied, dos_error::access_denied);

const auto rows = std::to_array<HostErrorRow>({
    host_error_row(ERROR_WRITE_PROTECT, every_operation, critical_failure(0)),
    host_error_row(ERROR_BAD_UNIT, every_operation, critical_failure(1)),
    host_error_row(ERROR_NOT_READY, every_operation, critical_failure(2)),
    host_error_row(
        ERROR_DISK_FULL, operation_bit(HostOperation::create),
        dos_refusal(dos_error::access_denied, extended_error::cannot_make_directory_entry)),
    host_error_row(
        ERROR_HANDLE_DISK_FULL, operation_bit(HostOperation::create),
        dos_refusal(dos_error::access_denied, extended_error::cannot_make_directory_entry)),
    host_error_row(ERROR_DISK_FULL, operation_bit(HostOperation::write), short_transfer),
    host_error_row(ERROR_HANDLE_DISK_FULL, operation_bit(HostOperation::write), short_transfer),
    host_error_row(ERROR_DISK_FULL, other_than_writes,
                   dos_refusal(dos_error::access_denied, insufficient_disk_space)),
    host_error_row(ERROR_HANDLE_DISK_FULL, other_than_writes,
                   dos_refusal(dos_error::access_denied, insufficient_disk_space)),
    // Broken, being closed, or no process at the other end: each is how Windows tells of a
    // pipe whose other end has gone, whichever moment of its closing the call met. A
    // write to it takes part of the bytes, like a full disk; a read from it is the end.
    host_error_row(ERROR_BROKEN_PIPE, read_or_write, short_transfer),
    host_error_row(ERROR_NO_DATA, read_or_write, short_transfer),
    host_error_row(ERROR_PIPE_NOT_CONNECTED, read_or_write, short_transfer),
    host_error_row(ERROR_FILE_NOT_FOUND, opening,
                   dos_refusal(dos_error::file_not_found, dos_error::file_not_found)),
    host_error_row(ERROR_PATH_NOT_FOUND, opening, no_path),
    host_error_row(ERROR_TOO_MANY_OPEN_FILES, opening,
                   dos_refusal(dos_error::too_many_open_files, dos_error::too_many_open_files)),
    host_error_row(ERROR_ACCESS_DENIED, opening, denied),
    host_error_row(ERROR_SHARING_VIOLATION, opening,
                   dos_refusal(dos_error::access_denied, extended_error::sharing_violation)),
    host_error_row(ERROR_LOCK_VIOLATION, opening,
                   dos_refusal(dos_error::access_denied, extended_error::lock_violation)),
    host_error_row(ERROR_INVALID_NAME, opening, no_path),
    host_error_row(ERROR_BAD_PATHNAME, opening, no_path),
    host_error_row(ERROR_DIRECTORY, opening, no_path),
    host_error_row(ERROR_FILENAME_EXCED_RANGE, opening, no_path),
    // Any other of DOS's own errors refuses an open as "access denied", telling the error.
    {1, last_dos_error, opening, denied, true},
    host_error_row(ERROR_ACCESS_DENIED, transfers, denied),
    host_error_row(ERROR_INVALID_HANDLE, transfers, denied),
});

} // namespace

DosFailure dos_failure_for(std::uint32_t win32_error, HostOperation operation) {
  return dos_failure_in(rows, win32_error, operation);
}

} // namespace varlosk::windows
