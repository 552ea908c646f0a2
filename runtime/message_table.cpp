#include "runtime/message_table.h"

#include "runtime/run_error.h"

#include <array>
#include <cstddef>

namespace varlosk {
namespace {

// A text under its key: an error's number, or a message id.
struct KeyedText {
  std::uint16_t key;
  std::string_view text;
};

template <std::size_t size>
constexpr std::optional<std::string_view> find_text(const std::array<KeyedText, size>& table,
                                                    std::uint16_t key) {
  for (const KeyedText& entry : table) {
    if (entry.key == key) {
      return entry.text;
    }
  }
  return std::nullopt;
}

// The numbered errors' texts, under message_id::numbered_error plus the number. The last
// number's text stands for every number the table lacks.
constexpr std::array error_texts{
    KeyedText{error::illegal_function_call, "Illegal function call"},
    KeyedText{error::out_of_memory, "Out of memory"},
    KeyedText{error::out_of_string_space, "Out of string space"},
    KeyedText{error::device_timeout, "Device timeout"},
    KeyedText{error::device_fault, "Device fault"},
    KeyedText{error::out_of_paper, "Out of paper"},
    KeyedText{error::bad_file_name_or_number, "Bad file name or number"},
    KeyedText{error::file_not_found, "File not found"},
    KeyedText{error::bad_file_mode, "Bad file mode"},
    KeyedText{error::file_already_open, "File already open"},
    KeyedText{error::device_io_error, "Device I/O error"},
    KeyedText{error::disk_full, "Disk full"},
    KeyedText{error::input_past_end, "Input past end of file"},
    KeyedText{error::bad_file_name, "Bad file name"},
    KeyedText{error::too_many_files, "Too many files"},
    KeyedText{error::device_unavailable, "Device unavailable"},
    KeyedText{error::permission_denied, "Permission denied"},
    KeyedText{error::disk_not_ready, "Disk not ready"},
    KeyedText{error::disk_media_error, "Disk-media error"},
    KeyedText{error::path_file_access_error, "Path/File access error"},
    KeyedText{error::path_not_found, "Path not found"},
    KeyedText{message_id::unprintable_error - message_id::numbered_error, "Unprintable error"},
};

// Every number from 1 to 255, so that its id stays among the numbered errors', and no
// number twice.
constexpr bool numbers_are_unique_and_in_range() {
  for (std::size_t i = 0; i < error_texts.size(); ++i) {
    if (error_texts[i].key < 1 || error_texts[i].key > 255) {
      return false;
    }
    for (std::size_t j = i + 1; j < error_texts.size(); ++j) {
      if (error_texts[i].key == error_texts[j].key) {
        return false;
      }
    }
  }
  return true;
}
static_assert(numbers_are_unique_and_in_range());

// The texts of the report's other pieces, the key prompt and the start-up failure.
constexpr std::array other_texts{
    KeyedText{message_id::hit_any_key, "Hit any key to return to system"},
    KeyedText{message_id::in, " in "},
    KeyedText{message_id::module, "module "},
    KeyedText{message_id::at_address, " at address "},
    KeyedText{message_id::requires_dos, "Requires DOS 2.10 or later"},
};

} // namespace

std::optional<std::string_view> message_text(std::uint16_t id) {
  if (id >= message_id::numbered_error && id <= message_id::unprintable_error) {
    return find_text(error_texts, static_cast<std::uint16_t>(id - message_id::numbered_error));
  }
  return find_text(other_texts, id);
}

} // namespace varlosk
