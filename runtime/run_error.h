#pragma once

#include <cstdint>

namespace varlosk {

// A fatal run-time error. It travels as an exception from the point of failure to
// start_program, which reports it and finishes the run; nothing between catches it.
struct RunError {
  std::uint16_t code = 0;
};

// The numbered errors the services raise; their texts are the message table's.
namespace error {
inline constexpr std::uint16_t illegal_function_call = 5;
inline constexpr std::uint16_t out_of_memory = 7;
inline constexpr std::uint16_t out_of_string_space = 14;
inline constexpr std::uint16_t device_timeout = 24;
inline constexpr std::uint16_t device_fault = 25;
inline constexpr std::uint16_t out_of_paper = 27;
inline constexpr std::uint16_t bad_file_name_or_number = 52;
inline constexpr std::uint16_t file_not_found = 53;
inline constexpr std::uint16_t bad_file_mode = 54;
inline constexpr std::uint16_t file_already_open = 55;
inline constexpr std::uint16_t device_io_error = 57;
inline constexpr std::uint16_t disk_full = 61;
inline constexpr std::uint16_t input_past_end = 62;
inline constexpr std::uint16_t bad_file_name = 64;
inline constexpr std::uint16_t too_many_files = 67;
inline constexpr std::uint16_t device_unavailable = 68;
inline constexpr std::uint16_t permission_denied = 70;
inline constexpr std::uint16_t disk_not_ready = 71;
inline constexpr std::uint16_t disk_media_error = 72;
inline constexpr std::uint16_t path_file_access_error = 75;
inline constexpr std::uint16_t path_not_found = 76;
// Not an error: the run ended from outside, which finishes without a report.
inline constexpr std::uint16_t ended_from_outside = 0x9900;
} // namespace error

[[noreturn]] inline void raise_error(std::uint16_t code) {
  throw RunError{code};
}

} // namespace varlosk
