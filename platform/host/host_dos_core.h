#pragma once

// What DOS does alike on every host: the handle table and its refusals, the device
// information word, reads, writes, closes and the disk reset over a host's files, the
// run of one-byte reads, the Ctrl-C checking flag and the end from outside.
//
// `Host` derives from HostDosCore<Host, File> and supplies every hook below; the core's
// constructor holds it to that list, so that a missing or misspelt hook is an error that
// names it (there are no defaults to run in its place):
//   static bool end_pending()                    an end from outside waits to be told
//   static DosFailure failure_for(HostError, HostOperation)
//   static bool is_out_of_memory(HostError)      a host call failed for want of memory
//   bool woken_by_end(HostError)                 a read was cut short by an end from outside
//   bool is_console_input(const File&)           standard input is the keyboard
//   bool take_input_modes(), void put_back_input_modes()
//   void take_over_host_vectors(), void put_back_host_vectors()
//   void write_console_byte(std::uint8_t)        direct console output not to the screen
//   std::uint8_t drive_of_handle(DosHandle)      the drive of a handle's file (0 is A)
//   std::optional<std::uint16_t> disk_information(DosHandle, const File&)
//                                                a disk file's device word, nothing for a
//                                                device (disk_drive_information is the
//                                                usual answer)
//   void switch_raw_mode(File&, bool)            a device's raw mode on the host
//   void put_back_device(File&)                  before a device's file is closed
//   void before_close(const File&), void after_close(), void after_every_close()
// `File` is the host's file, with kind(), raw(), set_raw(), take_held_bytes(), read(),
// read_one_held_byte(), cut(), hand_over(), changed(), close().
//
// Each host also answers Dos's extended_error itself (answers_.extended_error): a run asks
// it where no descriptor may be left, and a call inherited from a polymorphic base makes a
// sanitizer check the object's dynamic type, a check that needs a descriptor.

#include "platform/console_screen.h"
#include "platform/dos.h"
#include "platform/host/block_file.h"
#include "platform/host/host_failure.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

namespace varlosk {

// The handle table, the answers and the flags that a host's own calls reach as well as the
// core's. Kept out of the polymorphic class, for the same reason as extended_error: a host
// reaches it where no descriptor is left (an open refused for want of one).
template <typename Host, typename File> class HostDosState {
public:
  using HostError = host::HostError;

  HostDosState(const HostDosState&) = delete;
  HostDosState& operator=(const HostDosState&) = delete;

protected:
  // `take_end_from_outside` answers true once, when the run has been ended from outside.
  HostDosState(bool (*take_end_from_outside)(), ConsoleScreen& screen)
      : answers_(take_end_from_outside), screen_(screen) {}
  ~HostDosState() = default;

  File* file(DosHandle handle) { return handle < handle_count ? files_[handle].get() : nullptr; }

  std::optional<DosHandle> free_handle() const {
    for (std::size_t handle = first_file_handle; handle < handle_count; ++handle) {
      if (!files_[handle]) {
        return static_cast<DosHandle>(handle);
      }
    }
    return std::nullopt;
  }

  static FailedDevice failed_device(const File& open) {
    return open.kind() == File::Kind::disk ? FailedDevice::disk : FailedDevice::character_device;
  }

  DosAnswer refuse_handle() {
    return answers_.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }

  // The answer to a DOS call whose host call failed with `error` after `transferred`
  // bytes. A host call that failed for want of memory is a failed allocation of the run,
  // not a DOS answer.
  DosAnswer answer_failure(HostError error, HostOperation operation, FailedDevice device,
                           std::size_t transferred, std::uint8_t drive) {
    if (Host::is_out_of_memory(error)) {
      throw std::bad_alloc();
    }
    return answers_.answer(Host::failure_for(error, operation), operation, device, transferred,
                           drive);
  }

  bool input_modes_taken() const { return input_modes_taken_; }

  // The refusal of an open for output whose file another run holds (DOS's sharing
  // violation). The run ends without a write, and its page files keep what they held: the
  // cut at the close of one it opened before is no cut.
  DosAnswer refuse_held_file() {
    refused_held_file_ = true;
    return answers_.refuse(dos_error::access_denied, extended_error::sharing_violation);
  }

  HostAnswers answers_;
  ConsoleScreen& screen_;
  std::array<std::unique_ptr<File>, handle_count> files_;
  bool ctrl_c_checking_ = true;
  bool input_modes_taken_ = false;
  bool refused_held_file_ = false;
};

// The run-time's block of a file's writes.
inline constexpr std::size_t dos_block_size = 512;

template <typename Host, typename File>
class HostDosCore : public Dos, public HostDosState<Host, File> {
  using State = HostDosState<Host, File>;

public:
  using typename State::HostError;

  using Transfer = typename File::Transfer;

  DosVersion version() override { return {5, 0}; }

  void take_over_vectors(CriticalErrorHandler& handler) override {
    answers_.critical_error_handler = &handler;
    host().take_over_host_vectors();
  }

  void put_back_vectors() override {
    host().put_back_host_vectors();
    answers_.critical_error_handler = nullptr;
  }

  bool ctrl_c_checking() override { return ctrl_c_checking_; }

  // Without checking, keys typed while the program works neither show nor interrupt it.
  void set_ctrl_c_checking(bool enabled) override {
    ctrl_c_checking_ = enabled;
    if (!enabled && !input_modes_taken_) {
      input_modes_taken_ = host().take_input_modes();
    } else if (enabled && input_modes_taken_) {
      host().put_back_input_modes();
      input_modes_taken_ = false;
    }
  }

  DosAnswer device_information(DosHandle handle) override {
    const File* open = file(handle);
    if (open == nullptr) {
      return refuse_handle();
    }
    if ((handle == standard_input && host().is_console_input(*open)) ||
        (handle == standard_output && screen_.is_console())) {
      return {0, device_info::console_device};
    }
    if (const std::optional<std::uint16_t> drive = host().disk_information(handle, *open)) {
      return {0, *drive};
    }
    return {0, static_cast<std::uint16_t>(device_info::char_device |
                                          (open->raw() ? device_info::raw_mode : 0))};
  }

  DosAnswer set_device_information(DosHandle handle, std::uint16_t information) override {
    File* open = file(handle);
    if (open == nullptr) {
      return refuse_handle();
    }
    if (open->kind() == File::Kind::character_device) {
      const bool raw = (information & device_info::raw_mode) != 0;
      host().switch_raw_mode(*open, raw);
      open->set_raw(raw);
    }
    return {0, 0};
  }

  DosAnswer read(DosHandle handle, std::span<std::uint8_t> buffer) override {
    // The byte-per-call reading of a character device, kept apart from the rest so that
    // it does no more than it must.
    if (File* open = file(handle);
        open != nullptr && buffer.size() == 1 && open->read_one_held_byte(buffer[0])) {
      return {0, 1};
    }
    return read_from_host(handle, buffer);
  }

  // Up to `buffer.size()` one-byte reads in one: only the first may wait for the host, or
  // fail; the rest take what the file holds ready, without a host call.
  DosRunAnswer read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) override {
    if (buffer.empty()) {
      return {};
    }
    const DosAnswer first = HostDosCore::read(handle, buffer.first(1));
    if (!first.ok() || first.value != 1) {
      return {0, first};
    }
    const std::size_t reads = std::min<std::size_t>(buffer.size(), largest_transfer);
    const std::size_t more = file(handle)->take_held_bytes(buffer.subspan(1, reads - 1));
    return {static_cast<std::uint16_t>(1 + more), std::nullopt};
  }

  // An empty write cuts the file at its position.
  DosAnswer write(DosHandle handle, std::span<const std::uint8_t> bytes) override {
    File* open = file(handle);
    if (open == nullptr) [[unlikely]] {
      return refuse_handle();
    }
    if (bytes.empty()) {
      if (refused_held_file_ && !open->changed()) {
        return {0, 0};
      }
      if (const HostError error = open->cut(); error != 0) {
        return answer_failure(error, HostOperation::write_behind, failed_device(*open), 0,
                              host().drive_of_handle(handle));
      }
      return {0, 0};
    }
    // The run-time writes a file in full 512-byte blocks and the rest at its close: a
    // shorter write ends the file's run of writes and goes to the host at once, so that a
    // disk that fills on the last bytes answers this write short, not the close.
    const auto hand_over =
        bytes.size() < dos_block_size ? File::HandOver::now : File::HandOver::later;
    const Transfer transfer =
        open->write(bytes.first(std::min<std::size_t>(bytes.size(), largest_transfer)), hand_over);
    if (transfer.error == 0) [[likely]] {
      return {0, static_cast<std::uint16_t>(transfer.count)};
    }
    return answer_failure(transfer.error, HostOperation::write, failed_device(*open),
                          transfer.count, host().drive_of_handle(handle));
  }

  DosAnswer close(DosHandle handle) override {
    if (file(handle) == nullptr) {
      return refuse_handle();
    }
    // Released before anything can fail, so that a critical error leaves nothing open.
    const std::unique_ptr<File> closing = std::move(files_[handle]);
    host().put_back_device(*closing);
    const FailedDevice device = failed_device(*closing);
    host().before_close(*closing);
    const HostError error = closing->close();
    host().after_close();
    if (error != 0) {
      return answer_failure(error, HostOperation::close, device, 0, host().drive_of_handle(handle));
    }
    return {0, 0};
  }

  void disk_reset() override {
    for (std::size_t handle = 0; handle < handle_count; ++handle) {
      const std::unique_ptr<File>& open = files_[handle];
      if (!open) {
        continue;
      }
      if (const HostError error = open->hand_over(); error != 0) {
        const DosFailure failure = Host::failure_for(error, HostOperation::write_behind);
        if (failure.kind == DosFailure::Kind::critical) {
          answers_.deliver_critical_error(failure.code, failed_device(*open),
                                          host().drive_of_handle(static_cast<DosHandle>(handle)));
        }
      }
    }
  }

  void direct_console_output(std::uint8_t byte) override {
    if (screen_.is_console()) {
      screen_.teletype(byte);
      return;
    }
    host().write_console_byte(byte);
  }

  // Tells the run-time of an end from outside that a wait outside the DOS calls noticed
  // (the keyboard's); nothing when there is none, or it has been told. The run-time's
  // handler abandons it.
  void tell_end_from_outside() { answers_.deliver_end_from_outside(); }

protected:
  // `take_end_from_outside` answers true once, when the run has been ended from outside.
  HostDosCore(bool (*take_end_from_outside)(), ConsoleScreen& screen)
      : State(take_end_from_outside, screen) {
    holds_to_the_contract();
  }
  ~HostDosCore() override = default;

  using State::answer_failure;
  using State::answers_;
  using State::ctrl_c_checking_;
  using State::failed_device;
  using State::file;
  using State::files_;
  using State::input_modes_taken_;
  using State::refuse_handle;
  using State::refuse_held_file;
  using State::refused_held_file_;
  using State::screen_;

  // Closes every file, last handle first, and puts back what the run took over. The
  // host's destructor calls it, while what its hooks use is still there.
  void put_back_everything() {
    for (std::size_t handle = handle_count; handle-- > 0;) {
      if (const std::unique_ptr<File>& open = files_[handle]) {
        host().put_back_device(*open);
        (void)open->close();
      }
    }
    host().after_every_close();
    if (input_modes_taken_) {
      host().put_back_input_modes();
    }
    host().put_back_host_vectors();
  }

  // The usual device information word: a disk file's drive; nothing for a device.
  std::optional<std::uint16_t> disk_drive_information(DosHandle handle, const File& open) {
    if (open.kind() != File::Kind::disk) {
      return std::nullopt;
    }
    return host().drive_of_handle(handle);
  }

private:
  Host& host() { return static_cast<Host&>(*this); }

  // The hooks of the list above, each asked for by name; checked where Host is complete.
  static constexpr void holds_to_the_contract() {
    static_assert(
        requires {
          { Host::end_pending() } -> std::same_as<bool>;
        },
        "the host gives no hook static bool end_pending()");
    static_assert(
        requires(HostError error, HostOperation operation) {
          { Host::failure_for(error, operation) } -> std::same_as<DosFailure>;
        },
        "the host gives no hook static DosFailure failure_for(HostError, HostOperation)");
    static_assert(
        requires(HostError error) {
          { Host::is_out_of_memory(error) } -> std::same_as<bool>;
        },
        "the host gives no hook static bool is_out_of_memory(HostError)");
    static_assert(
        requires(Host & host, HostError error) {
          { host.woken_by_end(error) } -> std::same_as<bool>;
        },
        "the host gives no hook bool woken_by_end(HostError)");
    static_assert(
        requires(Host & host, const File& file) {
          { host.is_console_input(file) } -> std::same_as<bool>;
        },
        "the host gives no hook bool is_console_input(const File&)");
    static_assert(
        requires(Host & host) {
          { host.take_input_modes() } -> std::same_as<bool>;
        },
        "the host gives no hook bool take_input_modes()");
    static_assert(
        requires(Host & host) { host.put_back_input_modes(); },
        "the host gives no hook void put_back_input_modes()");
    static_assert(
        requires(Host & host) { host.take_over_host_vectors(); },
        "the host gives no hook void take_over_host_vectors()");
    static_assert(
        requires(Host & host) { host.put_back_host_vectors(); },
        "the host gives no hook void put_back_host_vectors()");
    static_assert(
        requires(Host & host, std::uint8_t byte) { host.write_console_byte(byte); },
        "the host gives no hook void write_console_byte(std::uint8_t)");
    static_assert(
        requires(Host & host, DosHandle handle) {
          { host.drive_of_handle(handle) } -> std::same_as<std::uint8_t>;
        },
        "the host gives no hook std::uint8_t drive_of_handle(DosHandle)");
    static_assert(
        requires(Host & host, DosHandle handle, const File& file) {
          { host.disk_information(handle, file) } -> std::same_as<std::optional<std::uint16_t>>;
        },
        "the host gives no hook std::optional<std::uint16_t> disk_information(DosHandle, const "
        "File&)");
    static_assert(
        requires(Host & host, File & file, bool raw) { host.switch_raw_mode(file, raw); },
        "the host gives no hook void switch_raw_mode(File&, bool)");
    static_assert(
        requires(Host & host, File & file) { host.put_back_device(file); },
        "the host gives no hook void put_back_device(File&)");
    static_assert(
        requires(Host & host, const File& file) { host.before_close(file); },
        "the host gives no hook void before_close(const File&)");
    static_assert(
        requires(Host & host) { host.after_close(); }, "the host gives no hook void after_close()");
    static_assert(
        requires(Host & host) { host.after_every_close(); },
        "the host gives no hook void after_every_close()");
  }

  [[gnu::noinline]] DosAnswer read_from_host(DosHandle handle, std::span<std::uint8_t> buffer) {
    if (Host::end_pending()) [[unlikely]] {
      answers_.deliver_end_from_outside();
    }
    File* open = file(handle);
    if (open == nullptr) [[unlikely]] {
      return refuse_handle();
    }
    const Transfer transfer =
        open->read(buffer.first(std::min<std::size_t>(buffer.size(), largest_transfer)));
    if (transfer.error == 0) [[likely]] {
      return {0, static_cast<std::uint16_t>(transfer.count)};
    }
    if (host().woken_by_end(transfer.error)) {
      // The read has taken nothing.
      answers_.deliver_end_from_outside();
      return {0, 0};
    }
    return answer_failure(transfer.error, HostOperation::read, failed_device(*open), transfer.count,
                          host().drive_of_handle(handle));
  }
};

} // namespace varlosk
