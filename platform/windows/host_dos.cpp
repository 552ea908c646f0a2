#include "platform/windows/host_dos.h"

#include "platform/dos_names.h"
#include "platform/host_byte_run.h"
#include "platform/windows/console_events.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/console_restore.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_file.h"
#include "platform/windows/host_names.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <utility>

namespace varlosk::windows {

namespace {

constexpr DWORD run_input_mode_off = ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;

HostFile::Kind kind_of(HANDLE handle) {
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? HostFile::Kind::character_device
                                                          : HostFile::Kind::disk;
}

FailedDevice failed_device(const HostFile& file) {
  return file.kind() == HostFile::Kind::disk ? FailedDevice::disk : FailedDevice::character_device;
}

bool is_console_handle(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// The drive a canonical name begins with, 0 for A.
std::uint8_t drive_of(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' ? static_cast<std::uint8_t>(dos_upper(name[0]) - 'A')
                                            : current_drive_index();
}

bool drive_exists(std::uint8_t drive) {
  const std::string root = {static_cast<char>('A' + drive), ':', '\\'};
  return drive < 26 && GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR;
}

bool same_up_to_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return dos_upper(x) == dos_upper(y);
         });
}

std::string_view last_component(std::string_view name) {
  const std::size_t at = name.find_last_of("\\/:");
  return at == std::string_view::npos ? name : name.substr(at + 1);
}

} // namespace

struct HostDos::State : HostAnswers {
  State(std::vector<std::wstring> program_arguments, ConsoleScreen& console_screen)
      : HostAnswers(take_end_from_outside), arguments(std::move(program_arguments)),
        screen(console_screen) {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE}) {
      const HANDLE handle = GetStdHandle(which);
      if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
          GetFileType(handle) != FILE_TYPE_UNKNOWN) {
        const DosHandle dos_handle = which == STD_INPUT_HANDLE ? standard_input : standard_output;
        // Standard output's writes reach the host at once, like a device's.
        files[dos_handle] = std::make_unique<HostFile>(
            handle,
            dos_handle == standard_output ? HostFile::Kind::character_device : kind_of(handle),
            HostFile::Ownership::borrowed);
      }
    }
  }

  HostFile* file(DosHandle handle) { return handle < handle_count ? files[handle].get() : nullptr; }

  DosAnswer answer_failure(std::uint32_t error, HostOperation operation, FailedDevice device,
                           std::size_t transferred, std::uint8_t drive) {
    return answer(dos_failure_for(error, operation), operation, device, transferred, drive);
  }

  std::optional<DosHandle> free_handle() const {
    for (std::size_t handle = first_file_handle; handle < handle_count; ++handle) {
      if (!files[handle]) {
        return static_cast<DosHandle>(handle);
      }
    }
    return std::nullopt;
  }

  DosAnswer open_host_file(std::string_view name, DWORD access, DWORD disposition,
                           HostOperation operation) {
    const std::optional<DosHandle> handle = free_handle();
    if (!handle) {
      return refuse(dos_error::too_many_open_files, dos_error::too_many_open_files);
    }
    if (end_from_outside_pending()) [[unlikely]] {
      deliver_end_from_outside();
    }
    const std::string path(name);
    const std::uint8_t drive = drive_of(name);
    if (operation == HostOperation::create) {
      // A page file is the file of that very name: one that only answers to it as its
      // short name is another file.
      if (const std::optional<std::string> stored = stored_name(path);
          stored && !same_up_to_case(*stored, last_component(name))) {
        return refuse(dos_error::access_denied, dos_error::access_denied);
      }
    }
    // A DOS name that Windows takes for one of its serial ports or printers (COM1, LPT1.TXT)
    // names no file here: opening one may wait for ever, or print.
    if (is_port_device(path)) {
      return answer_failure(ERROR_FILE_NOT_FOUND, operation, FailedDevice::disk, 0, drive);
    }
    const HANDLE opened = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // A drive that Windows does not have holds no path (wine says "file not found").
      if (error == ERROR_FILE_NOT_FOUND && !drive_exists(drive)) {
        error = ERROR_PATH_NOT_FOUND;
      }
      // A directory opens as "access denied", as on DOS 5.
      return answer_failure(error, operation, FailedDevice::disk, 0, drive);
    }
    const HostFile::Kind kind = kind_of(opened);
    files[*handle] = std::make_unique<HostFile>(opened, kind, HostFile::Ownership::owned);
    drives[*handle] = drive;
    return {0, *handle};
  }

  std::vector<std::wstring> arguments;
  ConsoleScreen& screen;
  ConsoleEvents events;
  bool ctrl_c_checking = true;
  bool input_mode_taken = false;
  std::array<std::unique_ptr<HostFile>, handle_count> files;
  std::array<std::uint8_t, handle_count> drives{};
};

HostDos::HostDos(std::vector<std::wstring> arguments, ConsoleScreen& screen)
    : state_(std::make_unique<State>(std::move(arguments), screen)) {
  // Names are DOS bytes: the OEM code page.
  SetFileApisToOEM();
}

HostDos::~HostDos() {
  State& state = *state_;
  for (std::size_t handle = handle_count; handle-- > 0;) {
    if (const std::unique_ptr<HostFile>& file = state.files[handle]) {
      (void)file->close();
    }
  }
  if (state.input_mode_taken) {
    put_back_input_mode();
  }
  state.events.put_back();
}

DosVersion HostDos::version() {
  return {5, 0};
}

std::string HostDos::command_tail() {
  return command_tail_text(state_->arguments) + '\r';
}

void HostDos::take_over_vectors(CriticalErrorHandler& handler) {
  state_->critical_error_handler = &handler;
  state_->events.take_over();
}

void HostDos::put_back_vectors() {
  state_->events.put_back();
  state_->critical_error_handler = nullptr;
}

bool HostDos::ctrl_c_checking() {
  return state_->ctrl_c_checking;
}

void HostDos::set_ctrl_c_checking(bool enabled) {
  State& state = *state_;
  state.ctrl_c_checking = enabled;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!enabled && !state.input_mode_taken && is_console_handle(input)) {
    // Keys typed while the program works neither show nor interrupt it.
    note_input_mode();
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    state.input_mode_taken = SetConsoleMode(input, mode & ~run_input_mode_off) != 0;
  } else if (enabled && state.input_mode_taken) {
    put_back_input_mode();
    state.input_mode_taken = false;
  }
}

DosAnswer HostDos::device_information(DosHandle handle) {
  State& state = *state_;
  const HostFile* file = state.file(handle);
  if (file == nullptr) {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  if ((handle == standard_input && is_console_handle(file->handle())) ||
      (handle == standard_output && state.screen.is_console())) {
    return {0, device_info::console_device};
  }
  if (handle == standard_output && kind_of(file->handle()) == HostFile::Kind::disk) {
    return {0, current_drive_index()};
  }
  if (file->kind() == HostFile::Kind::disk) {
    return {0, state.drives[handle]};
  }
  return {0, static_cast<std::uint16_t>(device_info::char_device |
                                        (file->raw() ? device_info::raw_mode : 0))};
}

DosAnswer HostDos::set_device_information(DosHandle handle, std::uint16_t information) {
  State& state = *state_;
  HostFile* file = state.file(handle);
  if (file == nullptr) {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  if (file->kind() == HostFile::Kind::character_device) {
    file->set_raw((information & device_info::raw_mode) != 0);
  }
  return {0, 0};
}

std::uint8_t HostDos::current_drive() {
  return current_drive_index();
}

std::optional<std::string> HostDos::current_directory(std::uint8_t drive) {
  if (drive == 0) {
    return std::nullopt;
  }
  return current_directory_of(static_cast<std::uint8_t>(drive - 1));
}

DosAnswer HostDos::open(std::string_view name, AccessCode access) {
  return state_->open_host_file(name, access == AccessCode::read ? GENERIC_READ : GENERIC_WRITE,
                                OPEN_EXISTING, HostOperation::open);
}

DosAnswer HostDos::create(std::string_view name, std::uint8_t /*attributes*/) {
  return state_->open_host_file(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                                HostOperation::create);
}

DosAnswer HostDos::read(DosHandle handle, std::span<std::uint8_t> buffer) {
  State& state = *state_;
  if (end_from_outside_pending()) [[unlikely]] {
    state.deliver_end_from_outside();
  }
  HostFile* file = state.file(handle);
  if (file == nullptr) [[unlikely]] {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  const HostFile::Transfer transfer =
      file->read(buffer.first(std::min<std::size_t>(buffer.size(), largest_transfer)));
  if (transfer.error == 0) [[likely]] {
    return {0, static_cast<std::uint16_t>(transfer.count)};
  }
  if (transfer.error == ERROR_OPERATION_ABORTED && end_from_outside_pending()) {
    // Woken by an end from outside: the read has taken nothing.
    state.deliver_end_from_outside();
    return {0, 0};
  }
  return state.answer_failure(transfer.error, HostOperation::read, failed_device(*file),
                              transfer.count, state.drives[handle]);
}

DosRunAnswer HostDos::read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) {
  return host_byte_run(
      buffer, [&](std::span<std::uint8_t> one) { return read(handle, one); },
      [&](std::span<std::uint8_t> rest) { return state_->file(handle)->take_held_bytes(rest); });
}

DosAnswer HostDos::write(DosHandle handle, std::span<const std::uint8_t> bytes) {
  State& state = *state_;
  HostFile* file = state.file(handle);
  if (file == nullptr) [[unlikely]] {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  if (bytes.empty()) {
    if (const std::uint32_t error = file->cut(); error != 0) {
      return state.answer_failure(error, HostOperation::write_behind, failed_device(*file), 0,
                                  state.drives[handle]);
    }
    return {0, 0};
  }
  const HostFile::Transfer transfer =
      file->write(bytes.first(std::min<std::size_t>(bytes.size(), largest_transfer)));
  if (transfer.error == 0) [[likely]] {
    return {0, static_cast<std::uint16_t>(transfer.count)};
  }
  return state.answer_failure(transfer.error, HostOperation::write, failed_device(*file),
                              transfer.count, state.drives[handle]);
}

DosAnswer HostDos::close(DosHandle handle) {
  State& state = *state_;
  if (state.file(handle) == nullptr) {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  // Released before anything can fail, so that a critical error leaves no handle open.
  const std::unique_ptr<HostFile> file = std::move(state.files[handle]);
  const FailedDevice device = failed_device(*file);
  if (const std::uint32_t error = file->close(); error != 0) {
    return state.answer_failure(error, HostOperation::close, device, 0, state.drives[handle]);
  }
  return {0, 0};
}

std::uint16_t HostDos::extended_error() {
  return state_->extended_error;
}

void HostDos::disk_reset() {
  State& state = *state_;
  for (std::size_t handle = 0; handle < handle_count; ++handle) {
    const std::unique_ptr<HostFile>& file = state.files[handle];
    if (!file) {
      continue;
    }
    if (const std::uint32_t error = file->hand_over(); error != 0) {
      const DosFailure failure = dos_failure_for(error, HostOperation::write_behind);
      if (failure.kind == DosFailure::Kind::critical) {
        state.deliver_critical_error(failure.code, failed_device(*file), state.drives[handle]);
      }
    }
  }
}

void HostDos::direct_console_output(std::uint8_t byte) {
  State& state = *state_;
  if (state.screen.is_console()) {
    state.screen.teletype(byte);
    return;
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &byte, 1, &written, nullptr);
}

std::uint8_t HostDos::flush_keyboard_and_read() {
  State& state = *state_;
  HostFile* input = state.file(standard_input);
  if (input != nullptr) {
    input->discard_input();
  }
  std::uint8_t key = 0;
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console_handle(handle)) {
    // The key neither shows nor works as Ctrl-C, whatever mode the run left behind.
    DWORD mode = 0;
    GetConsoleMode(handle, &mode);
    SetConsoleMode(handle, mode & ~run_input_mode_off);
    FlushConsoleInputBuffer(handle);
    const bool read = next_key(handle, key);
    SetConsoleMode(handle, mode);
    if (!read || end_from_outside_pending()) {
      state.deliver_end_from_outside();
    }
    return key;
  }
  if (input != nullptr) {
    (void)input->read(std::span<std::uint8_t>(&key, 1));
  }
  return key;
}

void HostDos::pause() {
  constexpr DWORD pause_ms = 150;
  if (end_from_outside_pending()) {
    state_->deliver_end_from_outside();
    return;
  }
  pause_unless_ended(pause_ms);
  if (end_from_outside_pending()) {
    state_->deliver_end_from_outside();
  }
}

void HostDos::tell_end_from_outside() {
  state_->deliver_end_from_outside();
}

bool HostDos::is_same_file(std::string_view name, DosHandle handle) {
  HostFile* file = state_->file(handle);
  if (file == nullptr) {
    return false;
  }
  const std::string path(name);
  const HANDLE named =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  const std::optional<host::FileKey> named_key = file_key_of(named);
  CloseHandle(named);
  return named_key && named_key == file->key();
}

} // namespace varlosk::windows
