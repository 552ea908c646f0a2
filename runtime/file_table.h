#pragma once

// The open files under their numbers 1 to 255, in order of opening.

#include "platform/dos.h"
#include "platform/screen.h"
#include "runtime/open_file.h"
#include "runtime/run_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace varlosk {

class FileTable {
public:
  // `version` is the run's DOS version, known once start-up has asked for it.
  FileTable(Dos& dos, Screen& screen, const DosVersion& version, std::size_t record_memory)
      : dos_(dos), screen_(screen), version_(version), record_memory_(record_memory) {}
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Opens `name` as file `number`; returns only when the file is open and in the table.
  void open_file(std::string_view name, std::int16_t number, std::int16_t record_length,
                 FileMode mode);
  // The file under `number`, or none (also for a number outside 1 to 255).
  [[nodiscard]] OpenFile* find(int number) const {
    if (number < 1 || number > 255) {
      return nullptr;
    }
    return by_number_[static_cast<std::size_t>(number)];
  }
  // The file under `number` for an operation that needs `mode`: raises error 52 when there
  // is none, and `wrong_mode_error` when it is open in the other mode.
  [[nodiscard]] OpenFile& find_for(int number, FileMode mode,
                                   std::uint16_t wrong_mode_error) const {
    OpenFile* open = find(number);
    if (open == nullptr) {
      raise_error(error::bad_file_name_or_number);
    }
    if (open->mode != mode) {
      raise_error(wrong_mode_error);
    }
    return *open;
  }
  // Closes a file with nothing left for DOS: a disk file's handle with DOS, then the record
  // goes, also when DOS refuses the close, which it then raises. A named device has no
  // handle.
  void close(OpenFile& file);
  // Closes the handle of a file that cannot go on, whatever DOS answers, and removes it.
  void release(OpenFile& file);
  // Releases the record and frees its number.
  void remove(OpenFile& file);

  [[nodiscard]] bool empty() const { return files_.empty(); }
  [[nodiscard]] std::size_t size() const { return files_.size(); }
  // The first file in order of opening; the table must not be empty.
  [[nodiscard]] OpenFile& first() const { return *files_.front(); }
  [[nodiscard]] auto begin() const { return files_.begin(); }
  [[nodiscard]] auto end() const { return files_.end(); }

  // What the open files reach through their table: DOS, the keyboard's screen, and the
  // run's DOS version.
  [[nodiscard]] Dos& dos() const { return dos_; }
  [[nodiscard]] Screen& screen() const { return screen_; }
  [[nodiscard]] const DosVersion& dos_version() const { return version_; }

  // The file of the read or print operation in progress.
  OpenFile* selected = nullptr;
  // The close in progress, for finish_interrupted_close.
  OpenFile* closing_file = nullptr;
  std::optional<DosHandle> closing_handle;

private:
  void open_device(std::string_view name, DeviceKind kind, std::uint8_t number, FileMode mode);
  void open_disk(std::string_view canonical_name, std::uint8_t number, std::int16_t record_length,
                 FileMode mode);
  DosHandle open_or_create_for_output(std::string_view canonical_name);
  void refuse_second_name(std::string_view canonical_name) const;
  std::unique_ptr<OpenFile> allocate(FileMode mode, std::uint16_t buffer_size,
                                     std::size_t name_length, DosHandle handle_to_close);
  void close_bare_handle(DosHandle handle);
  bool close_handle(OpenFile& file);
  void enter(std::unique_ptr<OpenFile> file);

  Dos& dos_;
  Screen& screen_;
  const DosVersion& version_;
  std::size_t record_memory_;
  std::size_t record_memory_used_ = 0;
  std::vector<std::unique_ptr<OpenFile>> files_;
  std::array<OpenFile*, 256> by_number_{};
};

} // namespace varlosk
