#pragma once

// The DOS program services that the run-time uses, one call per DOS function, answering
// with DOS's own values. Two implementations stand behind it: the host (platform/posix)
// and an in-memory PC for the run-time's tests (platform/sim).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varlosk {

using DosHandle = std::uint16_t;

inline constexpr DosHandle standard_input = 0;
inline constexpr DosHandle standard_output = 1;
// The handles below this one are DOS's own devices; the first file opened gets it.
inline constexpr DosHandle first_file_handle = 5;
// How many handles the program's handle table holds, its devices included.
inline constexpr std::size_t handle_count = 256;

// The most bytes that one DOS read or write moves, and the most reads in one run.
inline constexpr std::uint16_t largest_transfer = 0xFFFF;

// DOS error codes that the services tell apart.
namespace dos_error {
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t path_not_found = 3;
inline constexpr std::uint16_t too_many_open_files = 4;
inline constexpr std::uint16_t access_denied = 5;
inline constexpr std::uint16_t invalid_handle = 6;
} // namespace dos_error

// Extended error codes (function 59h) that the services tell apart.
namespace extended_error {
inline constexpr std::uint16_t sharing_violation = 0x20;
inline constexpr std::uint16_t lock_violation = 0x21;
inline constexpr std::uint16_t cannot_make_directory_entry = 0x52;
} // namespace extended_error

// Bits of the device information word (function 44h).
namespace device_info {
inline constexpr std::uint16_t console_input = 0x0001;
inline constexpr std::uint16_t console_output = 0x0002;
inline constexpr std::uint16_t raw_mode = 0x0020;
inline constexpr std::uint16_t char_device = 0x0080;
// The whole word that the console device answers with.
inline constexpr std::uint16_t console_device = 0x80D3;
} // namespace device_info

struct DosVersion {
  std::uint8_t major = 5;
  std::uint8_t minor = 0;

  // Whether DOS tells why it refused a call (its extended error).
  [[nodiscard]] constexpr bool dos3_or_later() const { return major >= 3; }
};

// A DOS call's answer: `error` is 0 when the carry flag came back clear, and `value` is
// what the call returns (a handle, a byte count, a device information word).
struct DosAnswer {
  std::uint16_t error = 0;
  std::uint16_t value = 0;

  [[nodiscard]] bool ok() const { return error == 0; }
};

// The answer to a run of one-byte reads: the first `delivered` reads each gave their byte,
// in order. When a read after them did not, the run stopped there, and `stop` is that
// read's answer: 0 bytes at the end, or a DOS error code.
struct DosRunAnswer {
  std::uint16_t delivered = 0;
  std::optional<DosAnswer> stop;
};

enum class AccessCode : std::uint8_t { read = 0, write = 1 };

enum class FailedDevice : std::uint8_t { disk, character_device };

// What DOS hands to the critical-error handler (interrupt 24h).
struct CriticalError {
  std::uint8_t drive = 2; // 0 is A
  std::uint8_t code = 0;  // 0 to 12
  FailedDevice device = FailedDevice::disk;
  std::uint16_t device_attributes = 0; // the failing device header's attribute word
};

enum class CriticalResponse : std::uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

// The handler the run-time installs for critical errors, and for an end of the run from
// outside (on a POSIX host, SIGTERM or SIGHUP). For a critical error it either answers
// DOS, which then carries on with the call, or abandons the DOS call in progress by
// throwing; an end from outside always abandons the call, which has done nothing. A Dos
// implementation stays consistent when that happens.
class CriticalErrorHandler {
public:
  virtual CriticalResponse on_critical_error(const CriticalError& error) = 0;
  // Told once, inside a call that reads, opens or waits (never one that writes), so that
  // nothing written is lost.
  virtual void on_end_from_outside() = 0;

protected:
  ~CriticalErrorHandler() = default;
};

class Dos {
public:
  virtual ~Dos() = default;

  // 30h.
  virtual DosVersion version() = 0;
  // The command tail of the program segment prefix from offset 81h: text ending with CR.
  virtual std::string command_tail() = 0;

  // 35h and 25h: the vectors start-up takes over (the critical-error vector among them)
  // and every end puts back.
  virtual void take_over_vectors(CriticalErrorHandler& handler) = 0;
  virtual void put_back_vectors() = 0;
  // 33h, subfunctions 0 and 1.
  virtual bool ctrl_c_checking() = 0;
  virtual void set_ctrl_c_checking(bool enabled) = 0;

  // 4400h and 4401h.
  virtual DosAnswer device_information(DosHandle handle) = 0;
  virtual DosAnswer set_device_information(DosHandle handle, std::uint16_t information) = 0;

  // 19h: the current drive, 0 for A.
  virtual std::uint8_t current_drive() = 0;
  // 47h, drive 1 for A: the path without drive and without leading or trailing "\",
  // or nothing when the drive does not exist.
  virtual std::optional<std::string> current_directory(std::uint8_t drive) = 0;

  // 3Dh, 3Ch, 3Fh, 40h, 3Eh. `name` is a canonical name without its NUL.
  virtual DosAnswer open(std::string_view name, AccessCode access) = 0;
  virtual DosAnswer create(std::string_view name, std::uint8_t attributes) = 0;
  virtual DosAnswer read(DosHandle handle, std::span<std::uint8_t> buffer) = 0;
  // Up to `buffer.size()` reads (3Fh) of one byte each, in one call: a character device's
  // bytes in a run. A host answers from what it has ready and waits for the first byte
  // only; the simulated PC makes that many single reads, each logged and open to faults.
  virtual DosRunAnswer read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) = 0;
  // Writing 0 bytes cuts the file at its position.
  virtual DosAnswer write(DosHandle handle, std::span<const std::uint8_t> bytes) = 0;
  virtual DosAnswer close(DosHandle handle) = 0;

  // 59h.
  virtual std::uint16_t extended_error() = 0;
  // 0Dh.
  virtual void disk_reset() = 0;
  // 06h: one byte to standard output, without Ctrl-C checking.
  virtual void direct_console_output(std::uint8_t byte) = 0;
  // 0Ch with 07h: empty the keyboard buffer, then one keystroke without echo.
  virtual std::uint8_t flush_keyboard_and_read() = 0;

  // The key prompt's pause before it empties the keyboard buffer.
  virtual void pause() = 0;
  // Whether the file that an output open of `name` would take is the very file open under
  // `handle`, standard output included (a host with links can give one file two names).
  virtual bool is_same_file(std::string_view name, DosHandle handle) = 0;
};

} // namespace varlosk
