#pragma once

// DOS on Windows: the real drives and current directories, names in the OEM code page
// through the volumes' short names, Win32 files, devices and errors mapped onto DOS's
// answers, and the console state that start-up takes over and every end puts back.

#include "platform/console_screen.h"
#include "platform/dos.h"

#include <memory>
#include <string>
#include <vector>

namespace varlosk::windows {

class HostDos : public Dos {
public:
  // `arguments` are the program's arguments after its name; the command tail is them
  // joined by single blanks. Console output goes to `screen` when it is standard output.
  HostDos(std::vector<std::wstring> arguments, ConsoleScreen& screen);
  ~HostDos() override;
  HostDos(const HostDos&) = delete;
  HostDos& operator=(const HostDos&) = delete;

  DosVersion version() override;
  std::string command_tail() override;
  void take_over_vectors(CriticalErrorHandler& handler) override;
  void put_back_vectors() override;
  bool ctrl_c_checking() override;
  void set_ctrl_c_checking(bool enabled) override;
  DosAnswer device_information(DosHandle handle) override;
  DosAnswer set_device_information(DosHandle handle, std::uint16_t information) override;
  std::uint8_t current_drive() override;
  std::optional<std::string> current_directory(std::uint8_t drive) override;
  DosAnswer open(std::string_view name, AccessCode access) override;
  DosAnswer create(std::string_view name, std::uint8_t attributes) override;
  DosAnswer read(DosHandle handle, std::span<std::uint8_t> buffer) override;
  DosRunAnswer read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) override;
  DosAnswer write(DosHandle handle, std::span<const std::uint8_t> bytes) override;
  DosAnswer close(DosHandle handle) override;
  std::uint16_t extended_error() override;
  void disk_reset() override;
  void direct_console_output(std::uint8_t byte) override;
  std::uint8_t flush_keyboard_and_read() override;
  void pause() override;
  bool is_same_file(std::string_view name, DosHandle handle) override;

  // Tells the run-time of an end from outside that a wait elsewhere noticed (the
  // keyboard's); nothing when there is none, or it has been told.
  void tell_end_from_outside();

  struct State;

private:
  std::unique_ptr<State> state_;
};

} // namespace varlosk::windows
