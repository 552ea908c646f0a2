/*
 * Turns a DOS critical error into a run-time error and raises it. on_critical_error first gathers
 * what DOS can still tell and finishes any close that was cut short; critical_error_code then
 * picks the code.
 */
#include "runtime/program.h"
#include "runtime/run_error.h"
#include "runtime/scoped_value.h"

namespace varlosk {
namespace {

constexpr std::uint8_t write_protected = 0;
constexpr std::uint8_t unknown_unit = 1;
constexpr std::uint8_t not_ready = 2;
constexpr std::uint8_t unknown_media = 7;
constexpr std::uint8_t out_of_paper = 9;
constexpr std::uint8_t write_fault = 10;

} // namespace

std::uint16_t critical_error_code(const CriticalError& error, bool sharing_noted) {
  // The tests go from the strongest to the weakest: a sharing or lock violation outranks the code
  // DOS gave, and codes 1, 9 and 10 mean the same on any device. Only then does the device count:
  // code 2 is device_timeout on a character device and disk_not_ready on a disk.
  if (sharing_noted || error.code == write_protected) {
    return error::permission_denied;
  }
  switch (error.code) {
  case unknown_unit:
    return error::device_unavailable;
  case out_of_paper:
    return error::out_of_paper;
  case write_fault:
    return error::device_fault;
  default:
    break;
  }
  if (error.device == FailedDevice::character_device) {
    return error.code == not_ready ? error::device_timeout : error::device_io_error;
  }
  switch (error.code) {
  case not_ready:
    return error::disk_not_ready;
  case unknown_media:
    return error::disk_media_error;
  default:
    return error::device_io_error;
  }
}

// DOS calls this inside a failing call. The user is never asked to abort, retry or
// ignore: the call is abandoned by raising, except during the handler's own disk reset.
CriticalResponse RunContext::on_critical_error(const CriticalError& error) {
  // True only for an error raised by the reset below; ignoring it keeps the handler from starting
  // over inside itself.
  if (state.in_disk_reset) {
    return CriticalResponse::ignore;
  }
  if (error.code == write_protected) {
    const ScopedValue<bool> in_disk_reset(state.in_disk_reset, true);
    dos.disk_reset();
  }
  bool sharing_noted = false;
  if (state.dos_version.dos3_or_later()) {
    const std::uint16_t extended = dos.extended_error();
    sharing_noted =
        extended == extended_error::sharing_violation || extended == extended_error::lock_violation;
  }
  (void)dos.version();
  // Must come before raise_error, which does not return here.
  if (state.interrupted_close_hook) {
    state.interrupted_close_hook();
  }
  raise_error(critical_error_code(error, sharing_noted));
}

void RunContext::on_end_from_outside() {
  raise_error(error::ended_from_outside);
}

} // namespace varlosk
