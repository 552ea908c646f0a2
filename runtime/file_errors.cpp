#include "runtime/file_errors.h"

#include "runtime/file_table.h"
#include "runtime/run_error.h"

namespace varlosk {
namespace {

// A create that DOS denied: 67 when the directory has no room for the entry, or before
// DOS 3, which does not say; otherwise 75.
std::uint16_t denied_create_error(FileTable& files) {
  if (files.dos_version().dos3_or_later() &&
      files.dos().extended_error() != extended_error::cannot_make_directory_entry) {
    return error::path_file_access_error;
  }
  return error::too_many_files;
}

} // namespace

std::uint16_t access_denied_error(FileTable& files) {
  if (files.dos_version().dos3_or_later()) {
    const std::uint16_t extended = files.dos().extended_error();
    if (extended == extended_error::sharing_violation ||
        extended == extended_error::lock_violation) {
      return error::permission_denied;
    }
  }
  return error::path_file_access_error;
}

std::uint16_t refused_transfer_error(const OpenFile& file) {
  return file.char_device ? error::device_io_error : access_denied_error(file.table);
}

std::uint16_t refused_open_error(FileTable& files, OpenStep step, std::uint8_t dos_error) {
  switch (dos_error) {
  case dos_error::access_denied:
    return step == OpenStep::create ? denied_create_error(files) : access_denied_error(files);
  case dos_error::path_not_found:
    // Only the first call for a name finds its directory missing; later, it is one more
    // refusal of a handle.
    if (step == OpenStep::input || step == OpenStep::output) {
      return error::path_not_found;
    }
    break;
  case dos_error::file_not_found:
    return error::file_not_found;
  default:
    break;
  }
  // The document is not found; a page file did not get the handle it needed.
  return step == OpenStep::input ? error::file_not_found : error::too_many_files;
}

} // namespace varlosk
