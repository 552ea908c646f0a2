#pragma once

// The run-time errors that DOS's refusals to open, read, write and close a file raise.

#include "runtime/open_file.h"

#include <cstdint>

namespace varlosk {

class FileTable;

// The error of an access DOS denied: 70 under a sharing or lock violation (DOS 3 or
// later), otherwise 75.
[[nodiscard]] std::uint16_t access_denied_error(FileTable& files);
// The error of a DOS read, write or close that this file's device refused.
[[nodiscard]] std::uint16_t refused_transfer_error(const OpenFile& file);

// The DOS calls of opening a file, each with its own answers to a refusal.
enum class OpenStep : std::uint8_t {
  input,  // the open of a file for input
  output, // the first open of a file for output; a missing file is created instead
  create, // the create of a missing output file
  reopen, // the open for output of the file just created
};

// The error of DOS's refusal `dos_error` at `step`.
[[nodiscard]] std::uint16_t refused_open_error(FileTable& files, OpenStep step,
                                               std::uint8_t dos_error);

} // namespace varlosk
