#pragma once

// What a failed host call becomes for DOS, whatever the host: an error code with its
// extended error, a short transfer, or a critical error for the run-time's handler; and
// the part of a host's DOS that answers so.

#include "platform/dos.h"

#include <cstddef>
#include <cstdint>

namespace varlosk {

// The host call that failed, as far as the answer depends on it. `write_behind` is a
// host write that no DOS write waits for: the one at close, before a cut, at a disk
// reset, and the cut itself.
enum class HostOperation : std::uint8_t { open, create, read, write, write_behind, close };

struct DosFailure {
  enum class Kind : std::uint8_t { error, short_transfer, critical };
  Kind kind = Kind::error;
  // The DOS error code, or the critical error code (0 to 12).
  std::uint8_t code = 0;
  std::uint16_t extended = 0;
};

// DOS's extended error for critical error `code`: 13h (write-protected) onwards.
inline constexpr std::uint16_t extended_error_of_critical(std::uint8_t code) {
  return static_cast<std::uint16_t>(0x13 + code);
}

// What a call answers when the critical-error handler returns instead of abandoning it:
// "fail on INT 24h".
inline constexpr std::uint16_t failed_by_critical_error_handler = 0x53;

// The extended error of the last failure, and the run-time's handler that a host DOS tells
// of critical errors and of an end from outside.
struct HostAnswers {
  // `take_end_from_outside` answers true once, when the run has been ended from outside.
  explicit HostAnswers(bool (*take_end_from_outside)()) : take_end(take_end_from_outside) {}

  DosAnswer refuse(std::uint16_t code, std::uint16_t extended) {
    extended_error = extended;
    return {code, 0};
  }

  // Tells the run of an end from outside, once; the handler abandons the call in progress.
  void deliver_end_from_outside() {
    if (critical_error_handler != nullptr && take_end()) {
      critical_error_handler->on_end_from_outside();
    }
  }

  void deliver_critical_error(std::uint8_t code, FailedDevice device, std::uint8_t drive) {
    extended_error = extended_error_of_critical(code);
    if (critical_error_handler != nullptr) {
      (void)critical_error_handler->on_critical_error({drive, code, device, 0});
    }
  }

  // The answer to a DOS call whose host call failed so after `transferred` bytes. A
  // critical error goes to the handler, which normally abandons the call; when it
  // returns, the call has done nothing.
  DosAnswer answer(const DosFailure& failure, HostOperation operation, FailedDevice device,
                   std::size_t transferred, std::uint8_t drive) {
    switch (failure.kind) {
    case DosFailure::Kind::short_transfer:
      return {0, static_cast<std::uint16_t>(transferred)};
    case DosFailure::Kind::error:
      return refuse(failure.code, failure.extended);
    case DosFailure::Kind::critical:
      break;
    }
    deliver_critical_error(failure.code, device, drive);
    if (operation == HostOperation::open || operation == HostOperation::create) {
      return {failed_by_critical_error_handler, 0};
    }
    return {0, 0};
  }

  CriticalErrorHandler* critical_error_handler = nullptr;
  std::uint16_t extended_error = 0;
  bool (*take_end)();
};

} // namespace varlosk
