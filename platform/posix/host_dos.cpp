#include "platform/posix/host_dos.h"

#include "platform/host_byte_run.h"
#include "platform/posix/host_command_tail.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_extensions.h"
#include "platform/posix/host_file_io.h"
#include "platform/posix/host_file_lock.h"
#include "platform/posix/host_lookup.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_retry.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/host_terminal_modes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace varlosk::posix {

namespace {

constexpr std::uint8_t drive_c = 2;               // 0 is A
constexpr std::uint8_t drive_c_for_directory = 3; // 1 is A
constexpr std::uint16_t disk_file_on_c = drive_c;
// The size of the blocks in which the run-time writes a file.
constexpr std::size_t dos_block_size = 512;
// What a pipe or FIFO read as a file holds. With the host's usual 64 KiB its writer and
// the program take turns every 64 KiB, and the pipe, not the program, sets the pace.
constexpr int pipe_capacity = 256 * 1024;

bool is_character_device(const struct stat& status) {
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

HostFile::Kind kind_of(const struct stat& status) {
  return is_character_device(status) ? HostFile::Kind::character_device : HostFile::Kind::disk;
}

FailedDevice failed_device(const HostFile& file) {
  return file.kind() == HostFile::Kind::disk ? FailedDevice::disk : FailedDevice::character_device;
}

FailedDevice failed_device_at(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && is_character_device(status)
             ? FailedDevice::character_device
             : FailedDevice::disk;
}

} // namespace

struct HostDos::State : HostAnswers {
  State(std::vector<std::string> program_arguments, ConsoleScreen& console_screen)
      : HostAnswers(take_end_from_outside), tail(host_command_tail(program_arguments)),
        screen(console_screen) {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO}) {
      struct stat status {};
      if (fstat(descriptor, &status) == 0) {
        auto file = std::make_unique<HostFile>();
        file->attach(descriptor, kind_of(status), HostFile::Writes::immediate,
                     HostFile::Descriptor::borrowed);
        files[static_cast<std::size_t>(descriptor)] = std::move(file);
      }
    }
  }

  HostFile* file(DosHandle handle) { return handle < handle_count ? files[handle].get() : nullptr; }

  // The answer to a DOS call whose host call failed with `error_number` after
  // `transferred` bytes.
  DosAnswer answer_failure(int error_number, HostOperation operation, FailedDevice device,
                           std::size_t transferred) {
    // A host call that failed for want of memory (a directory listing's buffer under a
    // small address space) is a failed allocation of the run: error 7, not a DOS answer.
    if (error_number == ENOMEM) {
      throw std::bad_alloc();
    }
    return answer(dos_failure_for(error_number, operation), operation, device, transferred,
                  drive_c);
  }

  std::optional<DosHandle> free_handle() const {
    for (std::size_t handle = first_file_handle; handle < handle_count; ++handle) {
      if (!files[handle]) {
        return static_cast<DosHandle>(handle);
      }
    }
    return std::nullopt;
  }

  DosAnswer open_host_file(std::string_view name, int flags, LastComponent last, LastEntry entry,
                           HostOperation operation) {
    const std::optional<DosHandle> handle = free_handle();
    if (!handle) {
      return refuse(dos_error::too_many_open_files, dos_error::too_many_open_files);
    }
    const HostLookup lookup = look_up_host_path(name, last, entry, named_file());
    switch (lookup.outcome) {
    case HostLookup::Outcome::found:
      break;
    case HostLookup::Outcome::missing:
      if (last == LastComponent::must_exist) {
        return refuse(dos_error::file_not_found, dos_error::file_not_found);
      }
      break;
    case HostLookup::Outcome::path_not_found:
      return refuse(dos_error::path_not_found, dos_error::path_not_found);
    case HostLookup::Outcome::failed:
      return answer_failure(lookup.error_number, operation, FailedDevice::disk, 0);
    }

    // The block comes first, so that no descriptor is left open when it cannot be had.
    auto file = std::make_unique<HostFile>();
    int descriptor = -1;
    // A create cuts the file only once it holds the lock, so that it never cuts a file that
    // another run writes.
    const int open_flags = (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY;
    // The open of a FIFO waits for its writer, until the run is ended from outside.
    do {
      descriptor = ::open(lookup.path.c_str(), open_flags, 0666);
    } while (descriptor < 0 && errno == EINTR && !end_from_outside_pending());
    if (descriptor < 0) {
      const int error_number = errno;
      if (error_number == EINTR) {
        deliver_end_from_outside();
        return {failed_by_critical_error_handler, 0};
      }
      return answer_failure(error_number, operation, failed_device_at(lookup.path), 0);
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
      const int error_number = errno;
      ::close(descriptor);
      return answer_failure(error_number, operation, FailedDevice::disk, 0);
    }
    if (S_ISDIR(status.st_mode)) {
      ::close(descriptor);
      return refuse(dos_error::access_denied, dos_error::access_denied);
    }
    const HostFile::Kind kind = kind_of(status);
    bool locked = false;
    if (kind == HostFile::Kind::disk && (flags & O_ACCMODE) != O_RDONLY) {
      switch (lock_whole_file(descriptor)) {
      case FileLock::taken:
        locked = true;
        break;
      case FileLock::unavailable:
        break;
      case FileLock::held_elsewhere:
        if (operation == HostOperation::create) {
          // The file exists and another run writes it: this create changes nothing, and
          // the open that follows it is refused.
          flags &= ~O_TRUNC;
          break;
        }
        ::close(descriptor);
        return refuse(dos_error::access_denied, extended_error::sharing_violation);
      }
    }
    if ((flags & O_TRUNC) != 0 &&
        retry_on_interrupt([&] { return ftruncate(descriptor, 0); }) != 0) {
      const int error_number = errno;
      ::close(descriptor);
      return answer_failure(error_number, operation, FailedDevice::disk, 0);
    }
    if (S_ISFIFO(status.st_mode) && (flags & O_ACCMODE) == O_RDONLY) {
      enlarge_pipe(descriptor, pipe_capacity);
    }
    file->attach(descriptor, kind,
                 kind == HostFile::Kind::disk ? HostFile::Writes::gathered
                                              : HostFile::Writes::immediate,
                 HostFile::Descriptor::owned);
    if (locked) {
      file->set_locked();
    }
    // Room the other files reserved for their blocks counts as taken until they give it
    // back; a full disk is full only once they have.
    file->when_disk_full([this, full = file.get()] {
      bool freed = false;
      for (const std::unique_ptr<HostFile>& other : files) {
        if (other && other.get() != full) {
          freed = other->give_back_reserved_room() || freed;
        }
      }
      return freed;
    });
    files[*handle] = std::move(file);
    return {0, *handle};
  }

  // A written page file's lock outlasts its close while another locked file is open, so
  // that a second run cannot take the first page file between the closes and be refused
  // at the second, cutting the first at its own end.
  void keep_lock_of(const HostFile& closing) {
    if (!closing.locked() || !closing.changed()) {
      return;
    }
    const bool another_locked = std::ranges::any_of(files, [&](const auto& other) {
      return other && other.get() != &closing && other->locked();
    });
    if (another_locked) {
      if (const int kept = fcntl(closing.descriptor(), F_DUPFD_CLOEXEC, 0); kept >= 0) {
        kept_locks.push_back(kept);
      }
    }
  }

  // Lets the kept locks go once no locked file is open.
  void release_kept_locks(bool all) {
    if (!all && std::ranges::any_of(files, [](const auto& f) { return f && f->locked(); })) {
      return;
    }
    for (const int kept : kept_locks) {
      ::close(kept);
    }
    kept_locks.clear();
  }

  const NamedFile* named_file() const { return tail.named_file ? &*tail.named_file : nullptr; }

  HostCommandTail tail;
  ConsoleScreen& screen;
  HostSignals signals;
  bool ctrl_c_checking = true;
  bool input_modes_taken = false;
  std::array<std::unique_ptr<HostFile>, handle_count> files;
  std::vector<int> kept_locks;
};

HostDos::HostDos(std::vector<std::string> arguments, ConsoleScreen& screen)
    : state_(std::make_unique<State>(std::move(arguments), screen)) {}

HostDos::~HostDos() {
  State& state = *state_;
  for (std::size_t handle = handle_count; handle-- > 0;) {
    if (const std::unique_ptr<HostFile>& file = state.files[handle]) {
      if (file->raw()) {
        put_back_modes(file->descriptor());
      }
      (void)file->close();
    }
  }
  state.release_kept_locks(true);
  if (state.input_modes_taken) {
    put_back_modes(STDIN_FILENO);
  }
  state.signals.put_back();
}

DosVersion HostDos::version() {
  return {5, 0};
}

std::string HostDos::command_tail() {
  return state_->tail.text + '\r';
}

void HostDos::take_over_vectors(CriticalErrorHandler& handler) {
  state_->critical_error_handler = &handler;
  state_->signals.take_over();
}

void HostDos::put_back_vectors() {
  state_->signals.put_back();
  state_->critical_error_handler = nullptr;
}

bool HostDos::ctrl_c_checking() {
  return state_->ctrl_c_checking;
}

void HostDos::set_ctrl_c_checking(bool enabled) {
  State& state = *state_;
  state.ctrl_c_checking = enabled;
  if (!enabled && !state.input_modes_taken) {
    state.input_modes_taken = set_run_modes(STDIN_FILENO);
  } else if (enabled && state.input_modes_taken) {
    put_back_modes(STDIN_FILENO);
    state.input_modes_taken = false;
  }
}

DosAnswer HostDos::device_information(DosHandle handle) {
  State& state = *state_;
  const HostFile* file = state.file(handle);
  if (file == nullptr) {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  if ((handle == standard_input && isatty(STDIN_FILENO) == 1) ||
      (handle == standard_output && state.screen.is_console())) {
    return {0, device_info::console_device};
  }
  if (file->kind() == HostFile::Kind::disk) {
    return {0, disk_file_on_c};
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
    const bool raw = (information & device_info::raw_mode) != 0;
    if (raw && !file->raw()) {
      (void)set_raw_modes(file->descriptor());
    } else if (!raw && file->raw()) {
      put_back_modes(file->descriptor());
    }
    file->set_raw(raw);
  }
  return {0, 0};
}

std::uint8_t HostDos::current_drive() {
  return drive_c;
}

std::optional<std::string> HostDos::current_directory(std::uint8_t drive) {
  if (drive != drive_c_for_directory) {
    return std::nullopt;
  }
  const auto components = working_directory_components();
  if (!components) {
    return std::nullopt;
  }
  return dos_path(*components);
}

DosAnswer HostDos::open(std::string_view name, AccessCode access) {
  if (access == AccessCode::read) {
    return state_->open_host_file(name, O_RDONLY, LastComponent::must_exist, LastEntry::by_dos_form,
                                  HostOperation::open);
  }
  return state_->open_host_file(name, O_WRONLY, LastComponent::must_exist,
                                LastEntry::by_name_up_to_case, HostOperation::open);
}

DosAnswer HostDos::create(std::string_view name, std::uint8_t /*attributes*/) {
  return state_->open_host_file(name, O_RDWR | O_CREAT | O_TRUNC, LastComponent::may_be_created,
                                LastEntry::by_name_up_to_case, HostOperation::create);
}

DosAnswer HostDos::read(DosHandle handle, std::span<std::uint8_t> buffer) {
  // The byte-per-call reading of a character device, kept apart from the rest so that it
  // does no more than it must.
  if (HostFile* file = state_->file(handle);
      file != nullptr && buffer.size() == 1 && file->read_one_held_byte(buffer[0])) {
    return {0, 1};
  }
  return read_from_host(handle, buffer);
}

DosRunAnswer HostDos::read_byte_run(DosHandle handle, std::span<std::uint8_t> buffer) {
  return host_byte_run(
      buffer, [&](std::span<std::uint8_t> one) { return read(handle, one); },
      [&](std::span<std::uint8_t> rest) { return state_->file(handle)->take_held_bytes(rest); });
}

[[gnu::noinline]] DosAnswer HostDos::read_from_host(DosHandle handle,
                                                    std::span<std::uint8_t> buffer) {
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
  if (transfer.error == EINTR) {
    // Woken by an end from outside: the read has taken nothing.
    state.deliver_end_from_outside();
    return {0, 0};
  }
  return state.answer_failure(transfer.error, HostOperation::read, failed_device(*file),
                              transfer.count);
}

DosAnswer HostDos::write(DosHandle handle, std::span<const std::uint8_t> bytes) {
  State& state = *state_;
  HostFile* file = state.file(handle);
  if (file == nullptr) [[unlikely]] {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  if (bytes.empty()) {
    if (const int error_number = file->cut(); error_number != 0) {
      return state.answer_failure(error_number, HostOperation::write_behind, failed_device(*file),
                                  0);
    }
    return {0, 0};
  }
  // The run-time writes a file in full 512-byte blocks and the rest at its close: a
  // shorter write ends the file's run of writes, and goes to the host at once, so that a
  // disk that fills on the last bytes answers this write short.
  const auto hand_over =
      bytes.size() < dos_block_size ? HostFile::HandOver::now : HostFile::HandOver::later;
  const HostFile::Transfer transfer =
      file->write(bytes.first(std::min<std::size_t>(bytes.size(), largest_transfer)), hand_over);
  if (transfer.error == 0) [[likely]] {
    return {0, static_cast<std::uint16_t>(transfer.count)};
  }
  return state.answer_failure(transfer.error, HostOperation::write, failed_device(*file),
                              transfer.count);
}

DosAnswer HostDos::close(DosHandle handle) {
  State& state = *state_;
  if (state.file(handle) == nullptr) {
    return state.refuse(dos_error::invalid_handle, dos_error::invalid_handle);
  }
  // Released before anything can fail, so that a critical error leaves no descriptor open.
  const std::unique_ptr<HostFile> file = std::move(state.files[handle]);
  if (file->raw()) {
    put_back_modes(file->descriptor());
  }
  const FailedDevice device = failed_device(*file);
  state.keep_lock_of(*file);
  const int error_number = file->close();
  state.release_kept_locks(false);
  if (error_number != 0) {
    return state.answer_failure(error_number, HostOperation::close, device, 0);
  }
  return {0, 0};
}

std::uint16_t HostDos::extended_error() {
  return state_->extended_error;
}

void HostDos::disk_reset() {
  State& state = *state_;
  for (const std::unique_ptr<HostFile>& file : state.files) {
    if (!file) {
      continue;
    }
    if (const int error_number = file->hand_over(); error_number != 0) {
      const DosFailure failure = dos_failure_for(error_number, HostOperation::write_behind);
      if (failure.kind == DosFailure::Kind::critical) {
        state.deliver_critical_error(failure.code, failed_device(*file), drive_c);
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
  (void)write_unless_ended(STDOUT_FILENO, &byte, 1);
}

std::uint8_t HostDos::flush_keyboard_and_read() {
  State& state = *state_;
  if (HostFile* input = state.file(standard_input)) {
    input->discard_input();
  }
  const bool modes_set_here = !state.input_modes_taken && set_run_modes(STDIN_FILENO);
  tcflush(STDIN_FILENO, TCIFLUSH);
  std::uint8_t key = 0;
  const bool waited = wait_for_input(STDIN_FILENO);
  if (waited) {
    (void)retry_on_interrupt([&] { return ::read(STDIN_FILENO, &key, 1); });
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  if (modes_set_here) {
    put_back_modes(STDIN_FILENO);
  }
  if (!waited) {
    state.deliver_end_from_outside();
  }
  return key;
}

void HostDos::pause() {
  if (end_from_outside_pending()) {
    state_->deliver_end_from_outside();
    return;
  }
  timespec request{0, 150'000'000};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
    if (end_from_outside_pending()) {
      state_->deliver_end_from_outside();
      return;
    }
    request = remaining;
  }
}

void HostDos::tell_end_from_outside() {
  state_->deliver_end_from_outside();
}

bool HostDos::is_same_file(std::string_view name, DosHandle handle) {
  const HostFile* file = state_->file(handle);
  if (file == nullptr) {
    return false;
  }
  // The file an output open of `name` would take.
  const HostLookup lookup =
      look_up_host_path(name, LastComponent::must_exist, LastEntry::by_name_up_to_case);
  struct stat named {};
  return lookup.outcome == HostLookup::Outcome::found && stat(lookup.path.c_str(), &named) == 0 &&
         file->key() == file_key_of(named);
}

} // namespace varlosk::posix
