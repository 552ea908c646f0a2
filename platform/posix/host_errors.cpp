#include "platform/posix/host_errors.h"

#include "platform/dos.h"

#include <array>
#include <cerrno>

namespace varlosk::posix {

namespace {

using Kind = DosFailure::Kind;

// Extended errors that have no name in the DOS interface because the run-time does not
// tell them apart.
constexpr std::uint16_t insufficient_disk_space = 0x27;

constexpr unsigned bit(HostOperation operation) {
  return 1u << static_cast<unsigned>(operation);
}

constexpr unsigned opening = bit(HostOperation::open) | bit(HostOperation::create);
constexpr unsigned transfers = bit(HostOperation::read) | bit(HostOperation::write) |
                               bit(HostOperation::write_behind) | bit(HostOperation::close);
constexpr unsigned every_operation = opening | transfers;

struct Row {
  int error_number;
  unsigned operations;
  DosFailure failure;
};

// The first row naming the errno and the operation applies; an errno without a row is a
// general failure (critical error 12).
const auto rows = std::to_array<Row>({
    {ENOENT, opening, {Kind::error, dos_error::file_not_found, dos_error::file_not_found}},
    {ENOTDIR, opening, {Kind::error, dos_error::path_not_found, dos_error::path_not_found}},
    {ELOOP, opening, {Kind::error, dos_error::path_not_found, dos_error::path_not_found}},
    {ENAMETOOLONG, opening, {Kind::error, dos_error::path_not_found, dos_error::path_not_found}},
    {EMFILE,
     opening,
     {Kind::error, dos_error::too_many_open_files, dos_error::too_many_open_files}},
    {ENFILE,
     opening,
     {Kind::error, dos_error::too_many_open_files, dos_error::too_many_open_files}},
    {EACCES, every_operation, {Kind::error, dos_error::access_denied, dos_error::access_denied}},
    {EPERM, every_operation, {Kind::error, dos_error::access_denied, dos_error::access_denied}},
    {EISDIR, every_operation, {Kind::error, dos_error::access_denied, dos_error::access_denied}},
    // A file being executed, or a device held by someone else: DOS's sharing violation.
    {ETXTBSY, opening, {Kind::error, dos_error::access_denied, extended_error::sharing_violation}},
    {EBUSY, opening, {Kind::error, dos_error::access_denied, extended_error::sharing_violation}},
    // A size, offset or inode number past what the host's interfaces can give: the
    // file is there but cannot be handled.
    {EOVERFLOW, opening, {Kind::error, dos_error::access_denied, dos_error::access_denied}},
    // Reading a handle opened for writing only, or the reverse.
    {EBADF, transfers, {Kind::error, dos_error::access_denied, dos_error::access_denied}},
    {ENOSPC,
     bit(HostOperation::create),
     {Kind::error, dos_error::access_denied, extended_error::cannot_make_directory_entry}},
    {EDQUOT,
     bit(HostOperation::create),
     {Kind::error, dos_error::access_denied, extended_error::cannot_make_directory_entry}},
    // A full disk, and a pipe whose reader has gone (SIGPIPE is ignored for the run),
    // take part of a write.
    {ENOSPC, bit(HostOperation::write), {Kind::short_transfer, 0, 0}},
    {EDQUOT, bit(HostOperation::write), {Kind::short_transfer, 0, 0}},
    {EFBIG, bit(HostOperation::write), {Kind::short_transfer, 0, 0}},
    {EOVERFLOW, bit(HostOperation::write), {Kind::short_transfer, 0, 0}},
    {EPIPE, bit(HostOperation::write), {Kind::short_transfer, 0, 0}},
    // The same when no DOS write is there to receive the short count.
    {ENOSPC,
     bit(HostOperation::write_behind) | bit(HostOperation::close),
     {Kind::error, dos_error::access_denied, insufficient_disk_space}},
    {EDQUOT,
     bit(HostOperation::write_behind) | bit(HostOperation::close),
     {Kind::error, dos_error::access_denied, insufficient_disk_space}},
    {EFBIG,
     bit(HostOperation::write_behind) | bit(HostOperation::close),
     {Kind::error, dos_error::access_denied, insufficient_disk_space}},
    {EOVERFLOW,
     bit(HostOperation::write_behind) | bit(HostOperation::close),
     {Kind::error, dos_error::access_denied, insufficient_disk_space}},
    {EPIPE,
     bit(HostOperation::write_behind) | bit(HostOperation::close),
     {Kind::error, dos_error::access_denied, insufficient_disk_space}},
    {EROFS, every_operation, {Kind::critical, 0, 0}},
    {ENXIO, every_operation, {Kind::critical, 1, 0}},
    {ENODEV, every_operation, {Kind::critical, 1, 0}},
#ifdef ENOMEDIUM
    {ENOMEDIUM, every_operation, {Kind::critical, 2, 0}},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, every_operation, {Kind::critical, 7, 0}},
#endif
});

constexpr DosFailure general_failure{Kind::critical, 12, 0};

} // namespace

DosFailure dos_failure_for(int error_number, HostOperation operation) {
  for (const Row& row : rows) {
    if (row.error_number == error_number && (row.operations & bit(operation)) != 0) {
      DosFailure failure = row.failure;
      if (failure.kind == Kind::critical) {
        failure.extended = extended_error_of_critical(failure.code);
      }
      return failure;
    }
  }
  DosFailure failure = general_failure;
  failure.extended = extended_error_of_critical(failure.code);
  return failure;
}

} // namespace varlosk::posix
