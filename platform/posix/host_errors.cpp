#include "platform/posix/host_errors.h"

#include "platform/dos.h"
#include "platform/host/host_error_table.h"

#include <array>
#include <cerrno>

namespace varlosk::posix {

namespace {

constexpr unsigned write_only = operation_bit(HostOperation::write);
// The host writes that no DOS write waits for.
constexpr unsigned unanswered_writes =
    operation_bit(HostOperation::write_behind) | operation_bit(HostOperation::close);

constexpr DosFailure not_found = dos_refusal(dos_error::file_not_found, dos_error::file_not_found);
constexpr DosFailure no_path = dos_refusal(dos_error::path_not_found, dos_error::path_not_found);
constexpr DosFailure too_many =
    dos_refusal(dos_error::too_many_open_files, dos_error::too_many_open_files);
constexpr DosFailure denied = dos_refusal(dos_error::access_denied, dos_error::access_denied);
constexpr DosFailure shared =
    dos_refusal(dos_error::access_denied, extended_error::sharing_violation);
constexpr DosFailure no_entry =
    dos_refusal(dos_error::access_denied, extended_error::cannot_make_directory_entry);
constexpr DosFailure disk_full = dos_refusal(dos_error::access_denied, insufficient_disk_space);

const auto rows = std::to_array<HostErrorRow>({
    host_error_row(ENOENT, opening, not_found),
    host_error_row(ENOTDIR, opening, no_path),
    host_error_row(ELOOP, opening, no_path),
    host_error_row(ENAMETOOLONG, opening, no_path),
    host_error_row(EMFILE, opening, too_many),
    host_error_row(ENFILE, opening, too_many),
    host_error_row(EACCES, every_operation, denied),
    host_error_row(EPERM, every_operation, denied),
    host_error_row(EISDIR, every_operation, denied),
    // A file being executed, or a device held by someone else: DOS's sharing violation.
    host_error_row(ETXTBSY, opening, shared),
    host_error_row(EBUSY, opening, shared),
    // A size, offset or inode number past what the host's interfaces can give: the file
    // is there but cannot be handled.
    host_error_row(EOVERFLOW, opening, denied),
    // Reading a handle opened for writing only, or the reverse.
    host_error_row(EBADF, transfers, denied),
    // No room for the file: at a create, and at any open that must write the file first
    // (an overlay copying a lower layer's file up into a full upper layer).
    host_error_row(ENOSPC, opening, no_entry),
    host_error_row(EDQUOT, opening, no_entry),
    // A full disk, and a pipe whose reader has gone (SIGPIPE is ignored for the run),
    // take part of a write.
    host_error_row(ENOSPC, write_only, short_transfer),
    host_error_row(EDQUOT, write_only, short_transfer),
    host_error_row(EFBIG, write_only, short_transfer),
    host_error_row(EOVERFLOW, write_only, short_transfer),
    host_error_row(EPIPE, write_only, short_transfer),
    // The same when no DOS write is there to receive the short count.
    host_error_row(ENOSPC, unanswered_writes, disk_full),
    host_error_row(EDQUOT, unanswered_writes, disk_full),
    host_error_row(EFBIG, unanswered_writes, disk_full),
    host_error_row(EOVERFLOW, unanswered_writes, disk_full),
    host_error_row(EPIPE, unanswered_writes, disk_full),
    host_error_row(EROFS, every_operation, critical_failure(0)),
    host_error_row(ENXIO, every_operation, critical_failure(1)),
    host_error_row(ENODEV, every_operation, critical_failure(1)),
#ifdef ENOMEDIUM
    host_error_row(ENOMEDIUM, every_operation, critical_failure(2)),
#endif
#ifdef EMEDIUMTYPE
    host_error_row(EMEDIUMTYPE, every_operation, critical_failure(7)),
#endif
});

} // namespace

DosFailure dos_failure_for(int error_number, HostOperation operation) {
  return dos_failure_in(rows, static_cast<std::uint32_t>(error_number), operation);
}

} // namespace varlosk::posix
