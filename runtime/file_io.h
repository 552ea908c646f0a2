#pragma once

// The byte-level steps beneath reading and writing a disk-kind file.

#include "runtime/open_file.h"
#include "runtime/run_context.h"

#include <cstdint>
#include <optional>

namespace varlosk {

enum class Closing : bool { no, yes };

// Reading: the next byte or the end, a step back over it, and the refill of the buffer.
std::optional<std::uint8_t> next_char(InputFile& file);
void unread_char(InputFile& file);
void fill_buffer(InputFile& file);

// Writing: one byte into the buffer, the buffer to DOS, and one DOS write with its checks.
void put_byte(OutputFile& file, std::uint8_t byte);
void flush(OutputFile& file, Closing closing = Closing::no);
void write_block(OutputFile& file, std::uint16_t count, Closing closing);

// Closes the file's handle with DOS, recorded as the close in progress; the DOS answer.
bool close_handle(OpenFile& file);
// The error of an access DOS denied: 70 under a sharing or lock violation (DOS 3 or
// later), otherwise 75.
std::uint16_t access_denied_error(RunContext& run);
// The error of a DOS read, write or close that this file's device refused.
std::uint16_t refused_transfer_error(const OpenFile& file);

} // namespace varlosk
