#pragma once

// DOS on a POSIX host: drive C: at "/", the working directory by its DOS form, host
// files, devices and errors mapped onto DOS's answers, and the terminal and signal state
// that start-up takes over and every end puts back.

#include "platform/console_screen.h"
#include "platform/dos.h"
#include "platform/host/host_dos_core.h"
#include "platform/posix/host_command_tail.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_file.h"
#include "platform/posix/host_lookup.h"
#include "platform/posix/host_signals.h"

#include <string>
#include <vector>

namespace varlosk::posix {

class HostDos final : public HostDosCore<HostDos, HostFile> {
public:
  // `arguments` are the program's arguments after its name; the command tail is them
  // joined by single blanks. Console output goes to `screen` when it is standard output.
  HostDos(std::vector<std::string> arguments, ConsoleScreen& screen);
  ~HostDos() override;
  HostDos(const HostDos&) = delete;
  HostDos& operator=(const HostDos&) = delete;

  std::string command_tail() override;
  std::uint16_t extended_error() override { return answers_.extended_error; }
  std::uint8_t current_drive() override;
  std::optional<std::string> current_directory(std::uint8_t drive) override;
  DosAnswer open(std::string_view name, AccessCode access) override;
  DosAnswer create(std::string_view name, std::uint8_t attributes) override;
  std::uint8_t flush_keyboard_and_read() override;
  void pause() override;
  bool is_same_file(std::string_view name, DosHandle handle) override;

private:
  friend HostDosCore<HostDos, HostFile>;
  friend HostDosState<HostDos, HostFile>;

  // The core's hooks are the host's own functions.
  static constexpr auto end_pending = end_from_outside_pending;
  static constexpr auto failure_for = dos_failure_for;
  static bool is_out_of_memory(int error_number);
  static bool woken_by_end(int error_number);
  bool is_console_input(const HostFile& file);
  bool take_input_modes();
  void put_back_input_modes();
  void take_over_host_vectors() { signals_.take_over(); }
  void put_back_host_vectors() { signals_.put_back(); }
  void write_console_byte(std::uint8_t byte);
  std::uint8_t drive_of_handle(DosHandle handle);
  std::optional<std::uint16_t> disk_information(DosHandle handle, const HostFile& file) {
    return disk_drive_information(handle, file);
  }
  void switch_raw_mode(HostFile& device, bool raw);
  void put_back_device(HostFile& file);
  void before_close(const HostFile& closing);
  void after_close() { release_kept_locks(false); }
  void after_every_close() { release_kept_locks(true); }

  DosAnswer open_host_file(std::string_view name, int flags, LastComponent last, LastEntry entry,
                           HostOperation operation);
  void release_kept_locks(bool all);
  const NamedFile* named_file() const { return tail_.named_file ? &*tail_.named_file : nullptr; }

  HostCommandTail tail_;
  HostSignals signals_;
  std::vector<int> kept_locks_;
};

} // namespace varlosk::posix
