#pragma once

// DOS on Windows: the real drives and current directories, names in the OEM code page
// through the volumes' short names, Win32 files, devices and errors mapped onto DOS's
// answers, and the console state that start-up takes over and every end puts back.

#include "platform/console_screen.h"
#include "platform/dos.h"
#include "platform/host/host_dos_core.h"
#include "platform/windows/console_events.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_file.h"

#include <array>
#include <string>
#include <vector>

namespace varlosk::windows {

class HostDos final : public HostDosCore<HostDos, HostFile> {
public:
  // `arguments` are the program's arguments after its name; the command tail is them
  // joined by single blanks. Console output goes to `screen` when it is standard output.
  HostDos(std::vector<std::wstring> arguments, ConsoleScreen& screen);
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
  static bool woken_by_end(std::uint32_t error);
  static bool is_console_input(const HostFile& file);
  static bool take_input_modes();
  static void put_back_input_modes();
  void take_over_host_vectors() { events_.take_over(); }
  void put_back_host_vectors() { events_.put_back(); }
  static void write_console_byte(std::uint8_t byte);
  std::uint8_t drive_of_handle(DosHandle handle) { return drives_[handle]; }
  std::optional<std::uint16_t> disk_information(DosHandle handle, const HostFile& file);
  // The console's raw mode is the run's input mode (take_input_modes), for every device
  // alike; nothing of a device needs putting back, and no close waits on another.
  static void switch_raw_mode(HostFile& /*device*/, bool /*raw*/) {}
  static void put_back_device(HostFile& /*file*/) {}
  static void before_close(const HostFile& /*closing*/) {}
  static void after_close() {}
  static void after_every_close() {}
  // A Win32 call that fails for want of memory answers as any other failure does.
  static bool is_out_of_memory(std::uint32_t /*error*/) { return false; }

  DosAnswer open_host_file(std::string_view name, std::uint32_t access, std::uint32_t disposition,
                           HostOperation operation);

  std::vector<std::wstring> arguments_;
  ConsoleEvents events_;
  std::array<std::uint8_t, handle_count> drives_{};
};

} // namespace varlosk::windows
