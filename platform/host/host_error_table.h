#pragma once

// How a host's error codes become DOS's answers, written as a table of rows: the first row
// that names the code and the operation gives the answer, and a code without one is a
// general failure (critical error 12).

#include "platform/host/host_failure.h"

#include <cstdint>
#include <span>

namespace varlosk {

// An extended error that DOS has and the DOS interface does not name, since the run-time
// does not tell it apart.
inline constexpr std::uint16_t insufficient_disk_space = 0x27;

constexpr unsigned operation_bit(HostOperation operation) {
  return 1u << static_cast<unsigned>(operation);
}

inline constexpr unsigned opening =
    operation_bit(HostOperation::open) | operation_bit(HostOperation::create);
inline constexpr unsigned transfers =
    operation_bit(HostOperation::read) | operation_bit(HostOperation::write) |
    operation_bit(HostOperation::write_behind) | operation_bit(HostOperation::close);
inline constexpr unsigned every_operation = opening | transfers;

constexpr DosFailure dos_refusal(std::uint16_t code, std::uint16_t extended) {
  return {DosFailure::Kind::error, static_cast<std::uint8_t>(code), extended};
}

constexpr DosFailure critical_failure(std::uint8_t code) {
  return {DosFailure::Kind::critical, code, extended_error_of_critical(code)};
}

inline constexpr DosFailure short_transfer{DosFailure::Kind::short_transfer, 0, 0};

struct HostErrorRow {
  // The host's codes from `first` to `last`.
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  unsigned operations = 0;
  DosFailure failure;
  // Whether the extended error is the host's code itself, where the host's codes are DOS's
  // own extended errors.
  bool host_code_extended = false;
};

constexpr HostErrorRow host_error_row(std::uint32_t code, unsigned operations, DosFailure failure) {
  return {code, code, operations, failure};
}

DosFailure dos_failure_in(std::span<const HostErrorRow> rows, std::uint32_t host_code,
                          HostOperation operation);

} // namespace varlosk
