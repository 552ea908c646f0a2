#include "runtime/message_table.h"

#include "runtime/run_error.h"

#include <array>
#include <cstddef>

namespace varlosk {
namespace {

struct ErrorText {
  std::uint16_t number;
  std::string_view text;
};

// The numbered errors' texts, under message_id::numbered_error plus the number. The last
// number's text stands for every number the table lacks.
constexpr std::array error_texts{
    ErrorText{error::illegal_function_call, "Illegal function call"},
    ErrorText{error::out_of_memory, "Out of memory"},
    ErrorText{error::out_of_string_space, "Out of string space"},
    ErrorText{error::device_timeout, "Device timeout"},
    ErrorText{error::device_fault, "Device fault"},
    ErrorText{error::out_of_paper, "Out of paper"},
    ErrorText{error::bad_file_name_or_number, "Bad file name or number"},
    ErrorText{error::file_not_found, "File not found"},
    ErrorText{error::bad_file_mode, "Bad file mode"},
    ErrorText{error::file_already_open, "File already open"},
    ErrorText{error::device_io_error, "Device I/O error"},
    ErrorText{error::disk_full, "Disk full"},
    ErrorText{error::input_past_end, "Input past end of file"},
    ErrorText{error::bad_file_name, "Bad file name"},
    ErrorText{error::too_many_files, "Too many files"},
    ErrorText{error::device_unavailable, "Device unavailable"},
    ErrorText{error::permission_denied, "Permission denied"},
    ErrorText{error::disk_not_ready, "Disk not ready"},
    ErrorText{error::disk_media_error, "Disk-media error"},
    ErrorText{error::path_file_access_error, "Path/File access error"},
    ErrorText{error::path_not_found, "Path not found"},
    ErrorText{message_id::unprintable_error - message_id::numbered_error, "Unprintable error"},
};

// Every number from 1 to 255, so that its id stays among the numbered errors', and no
// number twice.
constexpr bool numbers_are_unique_and_in_range() {
  for (std::size_t i = 0; i < error_texts.size(); ++i) {
    if (error_texts[i].number < 1 || error_texts[i].number > 255) {
      return false;
    }
    for (std::size_t j = i + 1; j < error_texts.size(); ++j) {
      if (error_texts[i].number == error_texts[j].number) {
        return false;
      }
    }
  }
  return true;
}
static_assert(numbers_are_unique_and_in_range());

// The texts of the report's other pieces, the key prompt and the start-up failure.
constexpr std::array other_texts{
    MessageEntry{message_id::hit_any_key, "Hit any key to return to system"},
    MessageEntry{message_id::in, " in "},
    MessageEntry{message_id::module, "module "},
    MessageEntry{message_id::at_address, " at address "},
    MessageEntry{message_id::requires_dos, "Requires DOS 2.10 or later"},
};

} // namespace

std::optional<std::string_view> MessageTable::find(std::uint16_t id) {
  if (id >= message_id::numbered_error && id <= message_id::unprintable_error) {
    const auto number = static_cast<std::uint16_t>(id - message_id::numbered_error);
    for (const ErrorText& entry : error_texts) {
      if (entry.number == number) {
        return entry.text;
      }
    }
    return std::nullopt;
  }
  for (const MessageEntry& entry : other_texts) {
    if (entry.id == id) {
      return entry.text;
    }
  }
  return std::nullopt;
}

} // namespace varlosk
