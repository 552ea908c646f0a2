#pragma once

// What each DOS answer to the program's calls becomes, written from the error tables of
// opening, reading, writing and closing and of the critical-error handler, apart from the
// run-time's own code, so that the fault sweep can tell the run-time what it should have
// done.

#include "platform/dos.h"
#include "platform/sim/sim_pc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::testing {

// What a DOS call was made for, read from the call log of a run.
enum class CallRole : std::uint8_t {
  other,             // a call no fault of the sweep answers
  current_directory, // the directory of a relative name
  document_open,     // the open of the document for input
  output_open,       // the first open of a page file for output
  create,            // the create of a missing page file
  bare_close,        // the close of the handle that the create granted
  reopen,            // the open of a page file again after its create
  raw_mode,          // the switch of a character device to raw mode
  document_read,     // a read of the document
  page_write,        // a write to a page file
  file_close,        // the close of an open file (document or page file)
  console_write,     // a write to redirected standard output
};

const char* role_name(CallRole role);

// The roles of every call in a run's log.
std::vector<CallRole> call_roles(const std::vector<sim::DosCall>& calls);

// The faults that the sweep injects at a call of `role`.
std::vector<sim::Fault> faults_for(const sim::DosCall& call, CallRole role);
std::string describe_fault(const sim::Fault& fault);

// The error that a run reports for `fault` at a call of `role`, or none when the run
// carries on as without it. `char_device` is true when the call is on a character device.
std::optional<std::uint16_t> expected_error(CallRole role, const sim::Fault& fault,
                                            DosVersion version, bool char_device);

// The report text of numbered error `code`; empty for a code the program never raises.
std::string_view message_of(std::uint16_t code);
// The code whose text is `text`, or 0.
std::uint16_t code_of(std::string_view text);

} // namespace varlosk::testing
