/*
 * Sorts the DOS calls of a run's log into roles, builds the faults worth injecting at each call,
 * and predicts the numbered error each fault should lead to. The log goes through `call_roles`
 * first, as a whole and in order, because the role of an open or a close depends on the creates
 * before it. Each call then goes with its role to `faults_for`, and each resulting fault with the
 * same role to `expected_error`, which picks the critical-error table, the short-write rule or the
 * refusal table of that role. An empty result there means that no error is to be reported. Only
 * constant tables are shared, so nothing carries over from one call of these functions to the
 * next.
 */
#include "support/answer_rules.h"

#include <array>
#include <map>
#include <set>
#include <utility>

namespace varlosk::testing {
namespace {

using sim::DosCall;
using sim::DosFunction;
using sim::Fault;

// DOS error codes.
constexpr std::uint16_t file_not_found = 2;
constexpr std::uint16_t path_not_found = 3;
constexpr std::uint16_t too_many_open_files = 4;
constexpr std::uint16_t access_denied = 5;
constexpr std::uint16_t invalid_handle = 6;
constexpr std::uint16_t invalid_access = 12;
constexpr std::uint16_t invalid_drive = 15;
constexpr std::uint16_t invalid_function = 1;

// Extended error codes.
constexpr std::uint16_t sharing_violation = 0x20;
constexpr std::uint16_t lock_violation = 0x21;
constexpr std::uint16_t no_directory_entry = 0x52;
// DOS reports a critical error's code c as extended error 13h + c.
constexpr std::uint16_t first_critical_extended = 0x13;

// With 12 as the top code, the derived extended errors run from 13h to 1Fh, just below the sharing
// violation at 20h. A code of 13 would give 13h + 0Dh = 20h and be taken for a sharing violation
// by the first row of `critical_error`.
constexpr std::uint8_t highest_critical_code = 12;

bool dos3_or_later(DosVersion version) {
  return version.major >= 3;
}

bool sharing_or_lock(std::uint16_t extended) {
  return extended == sharing_violation || extended == lock_violation;
}

// "Access denied": a sharing or lock violation from DOS 3 on, otherwise an access error.
std::uint16_t access_denied_error(DosVersion version, std::uint16_t extended) {
  // Extended error 21h gives 70 under DOS 3 but 75 under DOS 2, where the extended error is
  // disregarded.
  return dos3_or_later(version) && sharing_or_lock(extended) ? 70 : 75;
}

// The handler's table, rows from the top.
std::uint16_t critical_error(const Fault& fault, DosVersion version) {
  const CriticalError& error = fault.critical;
  // This test has to come before the switch on the code. Code 2 on a disk with extended error 20h
  // is 70 from DOS 3 on, but 71 under DOS 2, where the row is skipped.
  if (dos3_or_later(version) && sharing_or_lock(fault.extended)) {
    return 70;
  }
  // These four codes give the same error on a disk and on a character device, so they are settled
  // before the device is looked at.
  switch (error.code) {
  case 0:
    return 70;
  case 1:
    return 68;
  case 9:
    return 27;
  case 10:
    return 25;
  default:
    break;
  }
  // Code 7 has a row of its own only for disks; on a character device it ends up as 57 like the
  // rest.
  if (error.device == FailedDevice::character_device) {
    return error.code == 2 ? 24 : 57;
  }
  switch (error.code) {
  case 2:
    return 71;
  case 7:
    return 72;
  default:
    return 57;
  }
}

// Any code without a case, such as 4 (too many open files) or 12 (invalid access), is reported as
// 53, just like a missing file. The output open reports those same codes as 67.
std::optional<std::uint16_t> refused_open_for_input(const Fault& fault, DosVersion version) {
  switch (fault.error) {
  case path_not_found:
    return 76;
  case access_denied:
    return access_denied_error(version, fault.extended);
  default:
    return 53;
  }
}

std::optional<std::uint16_t> refused_open_for_output(const Fault& fault, DosVersion version) {
  switch (fault.error) {
  case file_not_found:
    return std::nullopt; // the file is created, as when it is missing
  case path_not_found:
    return 76;
  case access_denied:
    return access_denied_error(version, fault.extended);
  default:
    return 67;
  }
}

// Differs from the opens in two ways: a missing path falls to the default and gives 67 instead of
// 76, and access denied with a sharing or lock violation gives 75, never 70. From DOS 3 on,
// extended error 52h is what separates 67 from 75.
std::optional<std::uint16_t> refused_create(const Fault& fault, DosVersion version) {
  switch (fault.error) {
  case access_denied:
    if (!dos3_or_later(version)) {
      return 67;
    }
    return fault.extended == no_directory_entry ? 67 : 75;
  case file_not_found:
    return 53;
  default:
    return 67;
  }
}

// File not found is an error here, unlike at the first output open, since the create has already
// been made. A missing path has no case and gives 67.
std::optional<std::uint16_t> refused_reopen(const Fault& fault, DosVersion version) {
  switch (fault.error) {
  case access_denied:
    return access_denied_error(version, fault.extended);
  case file_not_found:
    return 53;
  default:
    return 67;
  }
}

// A refused read, write or close of an open file.
std::uint16_t refused_transfer(const Fault& fault, DosVersion version, bool char_device) {
  // The DOS error code itself plays no part: an invalid handle (6) is reported just as access
  // denied (5) is. Only the device, the version and the extended error decide.
  return char_device ? 57 : access_denied_error(version, fault.extended);
}

std::optional<std::uint16_t> refused(CallRole role, const Fault& fault, DosVersion version,
                                     bool char_device) {
  // There is no default case, so a role added to the enum without a case here would reach the last
  // return and count as "no error expected".
  switch (role) {
  case CallRole::current_directory:
    return 68;
  case CallRole::document_open:
    return refused_open_for_input(fault, version);
  case CallRole::output_open:
    return refused_open_for_output(fault, version);
  case CallRole::create:
    return refused_create(fault, version);
  case CallRole::reopen:
    return refused_reopen(fault, version);
  case CallRole::raw_mode:
    return 57;
  case CallRole::document_read:
  case CallRole::page_write:
  case CallRole::file_close:
    return refused_transfer(fault, version, char_device);
  case CallRole::bare_close:    // only success is expected; nothing looks at the answer
  case CallRole::console_write: // a byte lost, and the run goes on
  case CallRole::other:
    return std::nullopt;
  }
  return std::nullopt;
}

// The text is a view of a string literal, so the views that `message_of` hands out stay valid for
// the whole run.
struct Message {
  std::uint16_t code;
  std::string_view text;
};

// Has a row for every number the rules above can return, next to some that they never do. Both
// lookups search it from the front, so codes and texts must each stay unique for a code to turn
// into its text and back.
constexpr std::array messages{
    Message{5, "Illegal function call"},
    Message{7, "Out of memory"},
    Message{14, "Out of string space"},
    Message{24, "Device timeout"},
    Message{25, "Device fault"},
    Message{27, "Out of paper"},
    Message{52, "Bad file name or number"},
    Message{53, "File not found"},
    Message{54, "Bad file mode"},
    Message{55, "File already open"},
    Message{57, "Device I/O error"},
    Message{61, "Disk full"},
    Message{62, "Input past end of file"},
    Message{64, "Bad file name"},
    Message{67, "Too many files"},
    Message{68, "Device unavailable"},
    Message{70, "Permission denied"},
    Message{71, "Disk not ready"},
    Message{72, "Disk-media error"},
    Message{75, "Path/File access error"},
    Message{76, "Path not found"},
};

Fault error_fault(DosFunction function, std::uint16_t code, std::uint16_t extended) {
  Fault fault;
  fault.function = function;
  fault.kind = Fault::Kind::error;
  fault.error = code;
  fault.extended = extended;
  return fault;
}

// Each code with the extended errors that the tables tell apart, and one they do not.
void add_errors(std::vector<Fault>& faults, DosFunction function,
                std::initializer_list<std::uint16_t> codes) {
  for (const std::uint16_t code : codes) {
    // None of the codes passed in equals 20h, 21h or 52h, so each code yields four distinct
    // faults.
    for (const std::uint16_t extended :
         {code, sharing_violation, lock_violation, no_directory_entry}) {
      faults.push_back(error_fault(function, code, extended));
    }
  }
}

void add_short_writes(std::vector<Fault>& faults, std::size_t asked) {
  if (asked == 0) {
    return; // fewer than none cannot be taken
  }
  // The set drops the values that coincide for small writes, and the test below drops those that
  // would not be short. A write of 10 bytes gives 0, 1, 5 and 9; of 2 bytes, 0 and 1; of 1 byte,
  // only 0. The early return for zero also keeps `asked - 1` from wrapping round.
  std::set<std::size_t> taken{0, 1, asked / 2, asked - 1};
  for (const std::size_t bytes : taken) {
    if (bytes < asked) {
      Fault fault;
      fault.function = DosFunction::write;
      fault.kind = Fault::Kind::short_write;
      fault.bytes_taken = bytes;
      faults.push_back(fault);
    }
  }
}

// `with_sharing`: also with a sharing and a lock violation as the extended error, which
// the handler's first row puts before every code.
void add_critical_errors(std::vector<Fault>& faults, DosFunction function, bool with_sharing) {
  // Covers 13 codes on two devices, with one extended error each or three: 26 faults without
  // sharing, 78 with it. The device is varied whatever the call was really made on, since
  // `critical_error` goes by the device in the fault.
  for (std::uint8_t code = 0; code <= highest_critical_code; ++code) {
    const auto own = static_cast<std::uint16_t>(first_critical_extended + code);
    std::vector<std::uint16_t> extended_errors{own};
    if (with_sharing) {
      extended_errors.insert(extended_errors.end(), {sharing_violation, lock_violation});
    }
    for (const FailedDevice device : {FailedDevice::disk, FailedDevice::character_device}) {
      for (const std::uint16_t extended : extended_errors) {
        Fault fault;
        fault.function = function;
        fault.kind = Fault::Kind::critical;
        fault.extended = extended;
        fault.critical.code = code;
        fault.critical.device = device;
        faults.push_back(fault);
      }
    }
  }
}

} // namespace

const char* role_name(CallRole role) {
  switch (role) {
  case CallRole::other:
    return "other";
  case CallRole::current_directory:
    return "current directory";
  case CallRole::document_open:
    return "open of the document";
  case CallRole::output_open:
    return "open of a page file";
  case CallRole::create:
    return "create of a page file";
  case CallRole::bare_close:
    return "close of the created handle";
  case CallRole::reopen:
    return "open of a page file after its create";
  case CallRole::raw_mode:
    return "raw mode";
  case CallRole::document_read:
    return "read of the document";
  case CallRole::page_write:
    return "write to a page file";
  case CallRole::file_close:
    return "close of an open file";
  case CallRole::console_write:
    return "write to standard output";
  }
  return "unknown";
}

// Returns one role per call, at the same index as in the log. Two things are remembered on the
// way: the names passed to create, and the handle of the latest successful create until it is
// closed.
std::vector<CallRole> call_roles(const std::vector<DosCall>& calls) {
  std::vector<CallRole> roles;
  std::set<std::string> created;
  std::optional<DosHandle> created_handle;
  for (const DosCall& call : calls) {
    CallRole role = CallRole::other;
    switch (call.function) {
    case DosFunction::current_directory:
      role = CallRole::current_directory;
      break;
    case DosFunction::open:
      // For an open, `count` holds the access code. Reading is tested first, so an open for input
      // is the document's even when a create has used that name.
      if (call.count == static_cast<std::size_t>(AccessCode::read)) {
        role = CallRole::document_open;
      } else {
        role = created.contains(call.name) ? CallRole::reopen : CallRole::output_open;
      }
      break;
    case DosFunction::create:
      role = CallRole::create;
      // The name is recorded even when the create failed, so a later output open of it still
      // counts as a reopen. Names are compared exactly as logged.
      created.insert(call.name);
      if (call.answer.ok() && !call.critical) {
        created_handle = call.answer.value;
      }
      break;
    case DosFunction::close:
      // An empty optional equals no handle, so without a pending create every close is a file
      // close.
      if (created_handle == call.handle) {
        role = CallRole::bare_close;
        // DOS can hand the same handle number out again. Forgetting it here makes the close after
        // the reopen a file close rather than a second bare close.
        created_handle.reset();
      } else {
        role = CallRole::file_close;
      }
      break;
    case DosFunction::set_device_information:
      role = CallRole::raw_mode;
      break;
    case DosFunction::read:
      role = CallRole::document_read;
      break;
    case DosFunction::write:
      role = call.handle == standard_output ? CallRole::console_write : CallRole::page_write;
      break;
    default:
      break;
    }
    roles.push_back(role);
  }
  return roles;
}

// Roles that return inside the switch skip the common tail, which adds short writes and the full
// set of critical errors. The current-directory and raw-mode calls thus get a single refusal and
// no critical error.
std::vector<Fault> faults_for(const DosCall& call, CallRole role) {
  std::vector<Fault> faults;
  switch (role) {
  case CallRole::other:
    return faults;
  case CallRole::current_directory:
    faults.push_back(error_fault(call.function, invalid_drive, invalid_drive));
    return faults;
  case CallRole::raw_mode:
    faults.push_back(error_fault(call.function, invalid_function, invalid_function));
    return faults;
  case CallRole::document_open:
  case CallRole::output_open:
  case CallRole::create:
  case CallRole::reopen:
    // Five codes with four extended errors each make 20 refusals, before the 78 critical errors of
    // the tail.
    add_errors(
        faults, call.function,
        {file_not_found, path_not_found, too_many_open_files, access_denied, invalid_access});
    break;
  case CallRole::document_read:
  case CallRole::page_write:
  case CallRole::file_close:
  case CallRole::bare_close:
    add_errors(faults, call.function, {access_denied, invalid_handle});
    break;
  case CallRole::console_write:
    // One byte each, and the answer is never looked at: one refusal and one byte lost
    // stand for all, while every critical error still ends the run.
    faults.push_back(error_fault(call.function, access_denied, access_denied));
    add_short_writes(faults, call.count);
    add_critical_errors(faults, call.function, false);
    return faults;
  }
  if (call.function == DosFunction::write) {
    add_short_writes(faults, call.count);
  }
  add_critical_errors(faults, call.function, true);
  return faults;
}

std::string describe_fault(const Fault& fault) {
  // Writes only the low byte, as two digits: 52h has shift 4 giving 5 and shift 0 giving 2. That
  // is enough for the extended errors built here, the highest of which is 52h.
  const auto hex = [](std::uint16_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 4; shift >= 0; shift -= 4) {
      text += digits[(value >> shift) & 0xF];
    }
    return text + "h";
  };
  switch (fault.kind) {
  case Fault::Kind::error:
    return "DOS error " + std::to_string(fault.error) + ", extended error " + hex(fault.extended);
  case Fault::Kind::short_write:
    return "a short write taking " + std::to_string(fault.bytes_taken) + " bytes";
  case Fault::Kind::critical:
    return "critical error " + std::to_string(fault.critical.code) +
           (fault.critical.device == FailedDevice::disk ? " on a disk" : " on a character device") +
           ", extended error " + hex(fault.extended);
  case Fault::Kind::end_from_outside:
    return "an end from outside";
  }
  return "unknown fault";
}

std::optional<std::uint16_t> expected_error(CallRole role, const Fault& fault, DosVersion version,
                                            bool char_device) {
  switch (fault.kind) {
  case Fault::Kind::critical:
    // The role is left out on purpose of the rule: a critical error gives the same number at any
    // call, even at a bare close or a console write, where a plain refusal is expected to pass
    // unreported.
    return critical_error(fault, version);
  case Fault::Kind::short_write:
    if (role == CallRole::console_write) {
      return std::nullopt;
    }
    // A short write to a file means a full disk (61), even when no byte at all was taken; on a
    // character device it is an I/O error (57).
    return char_device ? 57 : 61;
  case Fault::Kind::error:
    return refused(role, fault, version, char_device);
  case Fault::Kind::end_from_outside:
    return std::nullopt; // no report
  }
  return std::nullopt;
}

std::string_view message_of(std::uint16_t code) {
  for (const Message& message : messages) {
    if (message.code == code) {
      return message.text;
    }
  }
  return {};
}

// The text must match a table entry exactly, including case. No row has code 0, so 0 can't be
// mistaken for a real error.
std::uint16_t code_of(std::string_view text) {
  for (const Message& message : messages) {
    if (message.text == text) {
      return message.code;
    }
  }
  return 0;
}

} // namespace varlosk::testing
