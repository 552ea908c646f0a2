#include "platform/windows/host_dos.h"

#include "platform/dos_names.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/console_restore.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_names.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace varlosk::windows {

namespace {

// Locks the whole file for this run (LockFileEx, which other processes' writes respect):
// false only when another holder has it. A file system without locks goes without.
bool lock_whole_file(HANDLE file) {
  OVERLAPPED whole{};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                 &whole)) {
    return true;
  }
  return GetLastError() != ERROR_LOCK_VIOLATION;
}

// These bits are cleared, not set: keys then arrive one by one, unechoed, and Ctrl-C comes as a
// plain byte.
constexpr DWORD run_input_mode_off = ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;

// Pipes count as devices, and so does NUL; whatever else Windows reports is taken for a disk file.
HostFile::Kind kind_of(HANDLE handle) {
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? HostFile::Kind::character_device
                                                          : HostFile::Kind::disk;
}

bool is_console_handle(HANDLE handle) {
  DWORD mode = 0;
  // The file type would not do here, since NUL is a character device too; GetConsoleMode succeeds
  // for consoles alone.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// The drive a canonical name begins with, 0 for A.
std::uint8_t drive_of(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' ? static_cast<std::uint8_t>(dos_upper(name[0]) - 'A')
                                            : current_drive_index();
}

bool drive_exists(std::uint8_t drive) {
  const std::string root = {static_cast<char>('A' + drive), ':', '\\'};
  // Index 2 asks about C:\. A drive character below A wraps to a large index, as '1' gives 240,
  // and fails the test against 26.
  return drive < 26 && GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR;
}

bool same_up_to_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return dos_upper(x) == dos_upper(y);
         });
}

std::string_view last_component(std::string_view name) {
  // The colon counts as a separator, so C:PAGE.TXT gives PAGE.TXT just as C:\TEXT\PAGE.TXT does.
  const std::size_t at = name.find_last_of("\\/:");
  return at == std::string_view::npos ? name : name.substr(at + 1);
}

} // namespace

HostDos::HostDos(std::vector<std::wstring> arguments, ConsoleScreen& screen)
    : HostDosCore(take_end_from_outside, screen), arguments_(std::move(arguments)) {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    // A process may start without a standard stream; no file is then placed under that DOS handle.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
        GetFileType(handle) != FILE_TYPE_UNKNOWN) {
      const DosHandle dos_handle = which == STD_INPUT_HANDLE ? standard_input : standard_output;
      // Standard output's writes reach the host at once, like a device's.
      files_[dos_handle] = std::make_unique<HostFile>(
          handle,
          dos_handle == standard_output ? HostFile::Kind::character_device : kind_of(handle),
          HostFile::Ownership::borrowed);
    }
  }
  // Names are DOS bytes: the OEM code page.
  SetFileApisToOEM();
}

HostDos::~HostDos() {
  // Done here and not left to the base class, because events_, which put_back_host_vectors uses,
  // is already destroyed when the base's destructor runs.
  put_back_everything();
}

bool HostDos::woken_by_end(std::uint32_t error) {
  // Windows reports an aborted operation for other cancelled calls too, so the pending end must
  // confirm it.
  return error == ERROR_OPERATION_ABORTED && end_from_outside_pending();
}

bool HostDos::is_console_input(const HostFile& file) {
  return is_console_handle(file.handle());
}

bool HostDos::take_input_modes() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!is_console_handle(input)) {
    return false;
  }
  // Noted before the change, so that put_back_input_modes has the earlier mode to return to.
  note_input_mode();
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  return SetConsoleMode(input, mode & ~run_input_mode_off) != 0;
}

void HostDos::put_back_input_modes() {
  put_back_input_mode();
}

void HostDos::write_console_byte(std::uint8_t byte) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &byte, 1, &written, nullptr);
}

// Standard output redirected to a disk file is on the current drive.
std::optional<std::uint16_t> HostDos::disk_information(DosHandle handle, const HostFile& file) {
  // The constructor files standard output as a device whatever it is, so the handle's real type is
  // asked of Windows again.
  if (handle == standard_output && kind_of(file.handle()) == HostFile::Kind::disk) {
    return current_drive_index();
  }
  if (file.kind() == HostFile::Kind::disk) {
    return drives_[handle];
  }
  return std::nullopt;
}

DosAnswer HostDos::open_host_file(std::string_view name, std::uint32_t access,
                                  std::uint32_t disposition, HostOperation operation) {
  const std::optional<DosHandle> handle = free_handle();
  if (!handle) {
    return answers_.refuse(dos_error::too_many_open_files, dos_error::too_many_open_files);
  }
  if (end_from_outside_pending()) [[unlikely]] {
    answers_.deliver_end_from_outside();
  }
  const std::string path(name);
  const std::uint8_t drive = drive_of(name);
  if (operation == HostOperation::create) {
    // A page file is the file of that very name: one that only answers to it as its
    // short name is another file.
    if (const std::optional<std::string> stored = stored_name(path);
        stored && !same_up_to_case(*stored, last_component(name))) {
      return answers_.refuse(dos_error::access_denied, dos_error::access_denied);
    }
  }
  // A DOS name that Windows takes for one of its serial ports, printers or the console
  // (COM1, LPT1.TXT, CON) names no file here: opening one may wait for ever, or print, and
  // the console would be read without echo, with no key to end it. KYBD: reads the keys.
  if (is_windows_device(path)) {
    return answer_failure(ERROR_FILE_NOT_FOUND, operation, FailedDevice::disk, 0, drive);
  }
  // A create empties the file only once it holds the lock, so that it never empties a file
  // that another run writes.
  const DWORD open_disposition = disposition == CREATE_ALWAYS ? OPEN_ALWAYS : disposition;
  const HANDLE opened = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, open_disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  bool empty_it = disposition == CREATE_ALWAYS;
  if (kind == HostFile::Kind::disk && (access & GENERIC_WRITE) != 0 && !lock_whole_file(opened)) {
    if (operation != HostOperation::create) {
      CloseHandle(opened);
      return refuse_held_file();
    }
    // The file exists and another run writes it: this create changes nothing, and the
    // open that follows it is refused.
    empty_it = false;
  }
  if (empty_it && (SetFilePointer(opened, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                   !SetEndOfFile(opened))) {
    const DWORD error = GetLastError();
    CloseHandle(opened);
    return answer_failure(error, operation, FailedDevice::disk, 0, drive);
  }
  files_[*handle] = std::make_unique<HostFile>(opened, kind, HostFile::Ownership::owned);
  drives_[*handle] = drive;
  return {0, *handle};
}

std::string HostDos::command_tail() {
  return command_tail_text(arguments_) + '\r';
}

std::uint8_t HostDos::current_drive() {
  return current_drive_index();
}

std::optional<std::string> HostDos::current_directory(std::uint8_t drive) {
  if (drive == 0) {
    return std::nullopt;
  }
  // Drives count from 1 here and from 0 in the helper: 3 becomes 2, which is C.
  return current_directory_of(static_cast<std::uint8_t>(drive - 1));
}

DosAnswer HostDos::open(std::string_view name, AccessCode access) {
  // Any access other than read opens for writing alone.
  return open_host_file(name, access == AccessCode::read ? GENERIC_READ : GENERIC_WRITE,
                        OPEN_EXISTING, HostOperation::open);
}

DosAnswer HostDos::create(std::string_view name, std::uint8_t /*attributes*/) {
  return open_host_file(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, HostOperation::create);
}

// Drops input held by the file object and by the console's own queue before waiting, so a key
// typed ahead cannot answer.
std::uint8_t HostDos::flush_keyboard_and_read() {
  HostFile* input = file(standard_input);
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
    // Put back whether or not a key came, and before an end is delivered.
    SetConsoleMode(handle, mode);
    // A key that arrives together with the end is not returned ahead of it: the end is delivered
    // first.
    if (!read || end_from_outside_pending()) {
      answers_.deliver_end_from_outside();
    }
    return key;
  }
  // Redirected input gives its next byte, or leaves the key 0 when nothing is read.
  if (input != nullptr) {
    (void)input->read(std::span<std::uint8_t>(&key, 1));
  }
  return key;
}

void HostDos::pause() {
  constexpr DWORD pause_ms = 150;
  // An end already pending skips the wait; the second test catches one that cut it short.
  if (end_from_outside_pending()) {
    answers_.deliver_end_from_outside();
    return;
  }
  pause_unless_ended(pause_ms);
  if (end_from_outside_pending()) {
    answers_.deliver_end_from_outside();
  }
}

bool HostDos::is_same_file(std::string_view name, DosHandle handle) {
  HostFile* open_file = file(handle);
  if (open_file == nullptr) {
    return false;
  }
  const std::string path(name);
  // Access 0 is enough to ask for the file's identity without reading it, and the backup flag lets
  // a directory open as well.
  const HANDLE named =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  const std::optional<host::FileKey> named_key = file_key_of(named);
  CloseHandle(named);
  // Identities are compared, not names, so a file's long and short names match. The first test
  // keeps two missing keys from counting as equal.
  return named_key && named_key == open_file->key();
}

} // namespace varlosk::windows
