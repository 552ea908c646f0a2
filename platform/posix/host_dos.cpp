#include "platform/posix/host_dos.h"

#include "platform/posix/host_errors.h"
#include "platform/posix/host_extensions.h"
#include "platform/posix/host_file_lock.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_retry.h"
#include "platform/posix/host_terminal_modes.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace varlosk::posix {

namespace {

// A descriptor that closes itself unless it is handed on: each path that refuses an open
// leaves nothing open.
class OwnedDescriptor {
public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~OwnedDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }

  [[nodiscard]] int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

private:
  int descriptor_ = -1;
};

constexpr std::uint8_t drive_c = 2;               // 0 is A
constexpr std::uint8_t drive_c_for_directory = 3; // 1 is A
// What a pipe or FIFO read as a file holds. With the host's usual 64 KiB its writer and
// the program take turns every 64 KiB, and the pipe, not the program, sets the pace.
constexpr int pipe_capacity = 256 * 1024;

bool is_character_device(const struct stat& status) {
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

HostFile::Kind kind_of(const struct stat& status) {
  return is_character_device(status) ? HostFile::Kind::character_device : HostFile::Kind::disk;
}

FailedDevice failed_device_at(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && is_character_device(status)
             ? FailedDevice::character_device
             : FailedDevice::disk;
}

} // namespace

HostDos::HostDos(std::vector<std::string> arguments, ConsoleScreen& screen)
    : HostDosCore(take_end_from_outside, screen), tail_(host_command_tail(arguments)) {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat status {};
    if (fstat(descriptor, &status) == 0) {
      auto file = std::make_unique<HostFile>();
      file->attach(descriptor, kind_of(status), HostFile::Writes::immediate,
                   HostFile::Descriptor::borrowed);
      files_[static_cast<std::size_t>(descriptor)] = std::move(file);
    }
  }
}

HostDos::~HostDos() {
  put_back_everything();
}

// A host call that failed for want of memory (a directory listing's buffer under a small
// address space) is error 7 of the run.
bool HostDos::is_out_of_memory(int error_number) {
  return error_number == ENOMEM;
}

bool HostDos::woken_by_end(int error_number) {
  return error_number == EINTR;
}

bool HostDos::is_console_input(const HostFile& /*file*/) {
  return isatty(STDIN_FILENO) == 1;
}

bool HostDos::take_input_modes() {
  return set_run_modes(STDIN_FILENO);
}

void HostDos::put_back_input_modes() {
  put_back_modes(STDIN_FILENO);
}

void HostDos::write_console_byte(std::uint8_t byte) {
  (void)write_unless_ended(STDOUT_FILENO, &byte, 1);
}

std::uint8_t HostDos::drive_of_handle(DosHandle /*handle*/) {
  return drive_c;
}

void HostDos::switch_raw_mode(HostFile& device, bool raw) {
  if (raw && !device.raw()) {
    (void)set_raw_modes(device.descriptor());
  } else if (!raw && device.raw()) {
    put_back_modes(device.descriptor());
  }
}

void HostDos::put_back_device(HostFile& file) {
  if (file.raw()) {
    put_back_modes(file.descriptor());
  }
}

// A written page file's lock outlasts its close while another locked file is open, so
// that a second run cannot take the first page file between the closes and be refused at
// the second, cutting the first at its own end.
void HostDos::before_close(const HostFile& closing) {
  if (!closing.locked() || !closing.changed()) {
    return;
  }
  const bool another_locked = std::ranges::any_of(files_, [&](const auto& other) {
    return other && other.get() != &closing && other->locked();
  });
  if (another_locked) {
    if (const int kept = fcntl(closing.descriptor(), F_DUPFD_CLOEXEC, 0); kept >= 0) {
      kept_locks_.push_back(kept);
    }
  }
}

// Lets the kept locks go once no locked file is open.
void HostDos::release_kept_locks(bool all) {
  if (!all && std::ranges::any_of(files_, [](const auto& f) { return f && f->locked(); })) {
    return;
  }
  for (const int kept : kept_locks_) {
    ::close(kept);
  }
  kept_locks_.clear();
}

DosAnswer HostDos::open_host_file(std::string_view name, int flags, LastComponent last,
                                  LastEntry entry, HostOperation operation) {
  const std::optional<DosHandle> handle = free_handle();
  if (!handle) {
    return answers_.refuse(dos_error::too_many_open_files, dos_error::too_many_open_files);
  }
  const HostLookup lookup = look_up_host_path(name, last, entry, named_file());
  switch (lookup.outcome) {
  case HostLookup::Outcome::found:
    break;
  case HostLookup::Outcome::missing:
    if (last == LastComponent::must_exist) {
      return answers_.refuse(dos_error::file_not_found, dos_error::file_not_found);
    }
    break;
  case HostLookup::Outcome::path_not_found:
    return answers_.refuse(dos_error::path_not_found, dos_error::path_not_found);
  case HostLookup::Outcome::failed:
    return answer_failure(lookup.error_number, operation, FailedDevice::disk, 0, drive_c);
  }

  // The block comes first, so that no descriptor is left open when it cannot be had.
  auto file = std::make_unique<HostFile>();
  // A create cuts the file only once it holds the lock, so that it never cuts a file that
  // another run writes.
  const int open_flags = (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY;
  // The open of a FIFO waits for its writer, until the run is ended from outside.
  OwnedDescriptor opened;
  do {
    opened = OwnedDescriptor(::open(lookup.path.c_str(), open_flags, 0666));
  } while (opened.get() < 0 && errno == EINTR && !end_from_outside_pending());
  const int descriptor = opened.get();
  if (descriptor < 0) {
    const int error_number = errno;
    if (error_number == EINTR) {
      answers_.deliver_end_from_outside();
      return {failed_by_critical_error_handler, 0};
    }
    return answer_failure(error_number, operation, failed_device_at(lookup.path), 0, drive_c);
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    const int error_number = errno;
    return answer_failure(error_number, operation, FailedDevice::disk, 0, drive_c);
  }
  if (S_ISDIR(status.st_mode)) {
    return answers_.refuse(dos_error::access_denied, dos_error::access_denied);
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
      return refuse_held_file();
    }
  }
  if ((flags & O_TRUNC) != 0 && retry_on_interrupt([&] { return ftruncate(descriptor, 0); }) != 0) {
    const int error_number = errno;
    return answer_failure(error_number, operation, FailedDevice::disk, 0, drive_c);
  }
  if (S_ISFIFO(status.st_mode) && (flags & O_ACCMODE) == O_RDONLY) {
    enlarge_pipe(descriptor, pipe_capacity);
  }
  file->attach(opened.release(), kind,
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
    for (const std::unique_ptr<HostFile>& other : files_) {
      if (other && other.get() != full) {
        freed = other->give_back_reserved_room() || freed;
      }
    }
    return freed;
  });
  files_[*handle] = std::move(file);
  return {0, *handle};
}

std::string HostDos::command_tail() {
  return tail_.text + '\r';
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
    return open_host_file(name, O_RDONLY, LastComponent::must_exist, LastEntry::by_dos_form,
                          HostOperation::open);
  }
  return open_host_file(name, O_WRONLY, LastComponent::must_exist, LastEntry::by_name_up_to_case,
                        HostOperation::open);
}

DosAnswer HostDos::create(std::string_view name, std::uint8_t /*attributes*/) {
  return open_host_file(name, O_RDWR | O_CREAT | O_TRUNC, LastComponent::may_be_created,
                        LastEntry::by_name_up_to_case, HostOperation::create);
}

std::uint8_t HostDos::flush_keyboard_and_read() {
  if (HostFile* input = file(standard_input)) {
    input->discard_input();
  }
  const bool modes_set_here = !input_modes_taken() && set_run_modes(STDIN_FILENO);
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
    answers_.deliver_end_from_outside();
  }
  return key;
}

void HostDos::pause() {
  if (end_from_outside_pending()) {
    answers_.deliver_end_from_outside();
    return;
  }
  timespec request{0, 150'000'000};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
    if (end_from_outside_pending()) {
      answers_.deliver_end_from_outside();
      return;
    }
    request = remaining;
  }
}

bool HostDos::is_same_file(std::string_view name, DosHandle handle) {
  const HostFile* open_file = file(handle);
  if (open_file == nullptr) {
    return false;
  }
  // The file an output open of `name` would take.
  const HostLookup lookup =
      look_up_host_path(name, LastComponent::must_exist, LastEntry::by_name_up_to_case);
  struct stat named {};
  return lookup.outcome == HostLookup::Outcome::found && stat(lookup.path.c_str(), &named) == 0 &&
         open_file->key() == file_key_of(named);
}

} // namespace varlosk::posix
