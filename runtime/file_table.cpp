/*
 * Opens, registers and closes the run's files. An open checks its arguments, obtains a DOS handle
 * if the name is a disk name, allocates the record within a fixed memory allowance, and enters it
 * in the table as its last step, so a refusal on the way leaves no entry. The list owns the
 * records in order of opening, while the index by number only points at them; both must change
 * together. Closing settles the handle with DOS first and then destroys the record.
 */
#include "runtime/file_table.h"

#include "runtime/device_ops.h"
#include "runtime/file_errors.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "runtime/resolve_name.h"
#include "runtime/run_error.h"

#include <algorithm>
#include <new>

namespace varlosk {
namespace {

constexpr std::uint16_t default_buffer_size = 512;
constexpr std::int16_t default_record_length = -1;

bool holds_wildcard(const ResolvedName& resolved) {
  return resolved.device == DeviceKind::disk && resolved.wildcard_in_last_component;
}

} // namespace

void FileTable::open_file(std::string_view name, std::int16_t number, std::int16_t record_length,
                          FileMode mode) {
  // The order of the checks decides which error wins: a wildcard name under number 0 raises the
  // bad-name error, not the bad-number one.
  if (name.empty()) {
    raise_error(error::bad_file_name_or_number);
  }
  const ResolvedName resolved = resolve_name(name, dos_);
  if (holds_wildcard(resolved)) {
    raise_error(error::bad_file_name);
  }
  // -1 is never passed here; it would mean "the next free number" and skips the range check.
  if (number != -1 && (number <= 0 || number > 255)) {
    raise_error(error::bad_file_name_or_number);
  }
  if (number != -1 && find(number) != nullptr) {
    raise_error(error::file_already_open);
  }
  // The default of -1 must be let through before the sign test; any other length that passes is 1
  // to 32767 and becomes the buffer size unchanged.
  if (record_length != default_record_length && record_length <= 0) {
    raise_error(error::illegal_function_call);
  }
  auto file_number = static_cast<std::uint8_t>(number);
  if (number == -1) {
    file_number = 1;
    // The search stops at 255 whether or not that number is free, hence the second test below.
    // With 1 and 2 open it gives 3.
    while (file_number < 255 && find(file_number) != nullptr) {
      ++file_number;
    }
    if (find(file_number) != nullptr) {
      raise_error(error::bad_file_name_or_number);
    }
  }
  if (resolved.device != DeviceKind::disk) {
    open_device(resolved.text, resolved.device, file_number, mode);
  } else {
    open_disk(resolved.text, file_number, record_length, mode);
  }
  selected = nullptr;
}

void FileTable::open_device(std::string_view name, DeviceKind kind, std::uint8_t number,
                            FileMode mode) {
  // The keyboard keeps the one byte that a step back gives back.
  auto file = allocate(mode, 1, name.size(), 0);
  file->device = kind;
  file->number = number;
  file->name_text.assign(name);
  device_open(*file);
  file->more_data = true;
  enter(std::move(file));
}

void FileTable::open_disk(std::string_view canonical_name, std::uint8_t number,
                          std::int16_t record_length, FileMode mode) {
  const auto buffer_size = record_length == default_record_length
                               ? default_buffer_size
                               : static_cast<std::uint16_t>(record_length);
  DosHandle handle = 0;
  if (mode == FileMode::output) {
    // Checked before DOS is asked for anything, so a refused name is neither opened nor created.
    refuse_second_name(canonical_name);
    handle = open_or_create_for_output(canonical_name);
  } else {
    const DosAnswer opened = dos_.open(canonical_name, AccessCode::read);
    if (!opened.ok()) {
      raise_error(refused_open_error(*this, OpenStep::input, opened.error));
    }
    handle = opened.value;
  }

  // The extra byte is for the NUL appended below. The handle goes along so that allocate can close
  // it when memory runs out.
  auto file = allocate(mode, buffer_size, canonical_name.size() + 1, handle);
  file->number = number;
  file->handle = handle;
  file->name_text.assign(canonical_name);
  file->name_text.push_back('\0');

  const DosAnswer information = dos_.device_information(handle);
  if (information.ok() && (information.value & device_info::char_device) != 0) {
    file->char_device = true;
    // Only the low byte is handed back to DOS, with the raw bit added: from 0x80D3, the 0x80 is
    // dropped.
    const auto raw = static_cast<std::uint16_t>((information.value | device_info::raw_mode) & 0xFF);
    if (!dos_.set_device_information(handle, raw).ok()) {
      // The record is released; so is the handle it would have owned.
      file.reset();
      close_bare_handle(handle);
      raise_error(error::device_io_error);
    }
    // The buffer itself keeps its allocated size, which is what the input refill for a character
    // device goes by.
    file->buffer_size = 1;
  }
  // Opening for write leaves an existing file's old contents in place, so the cut is recorded as
  // still due.
  if (mode == FileMode::output && !file->char_device) {
    file->truncate_pending = true;
  }
  file->more_data = true;
  // Equal count and position mean an empty buffer, so the first next_char on an input file refills
  // it.
  file->count = 0;
  file->position = 0;
  enter(std::move(file));
}

// An output file may not be any open file under another name: equal canonical names, or
// (on a host with links) the same file reached by a different name. Standard output counts
// as open: the transcript and the pages would overwrite each other.
void FileTable::refuse_second_name(std::string_view canonical_name) const {
  if (dos_.is_same_file(canonical_name, standard_output)) {
    raise_error(error::file_already_open);
  }
  for (const auto& file : files_) {
    if (file->device != DeviceKind::disk) {
      continue;
    }
    // Drops the stored NUL, which canonical_name lacks. Device names are stored without one and
    // have been skipped above.
    const std::string_view open_name(file->name_text.data(), file->name_text.size() - 1);
    if (open_name == canonical_name || dos_.is_same_file(canonical_name, file->handle)) {
      raise_error(error::file_already_open);
    }
  }
}

DosHandle FileTable::open_or_create_for_output(std::string_view canonical_name) {
  // Opening comes before creating because a DOS create would empty an existing file.
  const DosAnswer opened = dos_.open(canonical_name, AccessCode::write);
  if (opened.ok()) {
    return opened.value;
  }
  if (opened.error != dos_error::file_not_found) {
    raise_error(refused_open_error(*this, OpenStep::output, opened.error));
  }
  const DosAnswer created = dos_.create(canonical_name, 0);
  if (!created.ok()) {
    raise_error(refused_open_error(*this, OpenStep::create, created.error));
  }
  // The new file is reopened so that its handle has the same write access as that of a file that
  // already existed.
  close_bare_handle(created.value);
  const DosAnswer reopened = dos_.open(canonical_name, AccessCode::write);
  if (!reopened.ok()) {
    raise_error(refused_open_error(*this, OpenStep::reopen, reopened.error));
  }
  return reopened.value;
}

std::unique_ptr<OpenFile> FileTable::allocate(FileMode mode, std::uint16_t buffer_size,
                                              std::size_t name_length, DosHandle handle_to_close) {
  // Both modes are charged the size of an OutputFile, so the allowance doesn't depend on the mode.
  const std::size_t cost = sizeof(OutputFile) + buffer_size + name_length;
  std::unique_ptr<OpenFile> file;
  // The amount used never exceeds the allowance, so the subtraction cannot wrap. With 1000 allowed
  // and 400 used, a cost of 600 fits and 601 does not.
  if (cost <= record_memory_ - record_memory_used_) {
    if (mode == FileMode::input) {
      file.reset(new (std::nothrow) InputFile(*this, buffer_size));
    } else {
      file.reset(new (std::nothrow) OutputFile(*this, buffer_size));
    }
    if (file) {
      file->buffer = FileBuffer::allocate(buffer_size);
    }
  }
  if (!file || !file->buffer) {
    // A handle DOS already granted would otherwise stay open with no record to close it.
    if (handle_to_close != 0) {
      close_bare_handle(handle_to_close);
    }
    raise_error(error::out_of_memory);
  }
  record_memory_used_ += cost;
  file->memory_cost = cost;
  return file;
}

void FileTable::close_bare_handle(DosHandle handle) {
  // Set before the DOS call and cleared after it: if control leaves from inside the call, the mark
  // still tells which handle was being closed.
  closing_handle = handle;
  (void)dos_.close(handle);
  closing_handle.reset();
}

// Recorded as the close in progress; whether DOS closed the handle.
bool FileTable::close_handle(OpenFile& file) {
  closing_file = &file;
  const bool closed = dos_.close(file.handle).ok();
  closing_file = nullptr;
  return closed;
}

void FileTable::close(OpenFile& file) {
  if (file.device != DeviceKind::disk) {
    remove(file);
    return;
  }
  if (!close_handle(file)) {
    // The error is worked out while the record still exists, since remove destroys it.
    const std::uint16_t refusal = refused_transfer_error(file);
    remove(file);
    raise_error(refusal);
  }
  remove(file);
}

void FileTable::release(OpenFile& file) {
  (void)close_handle(file);
  remove(file);
}

void FileTable::enter(std::unique_ptr<OpenFile> file) {
  // The number and pointer are read before the move below empties `file`.
  by_number_[file->number] = file.get();
  files_.push_back(std::move(file));
}

void FileTable::remove(OpenFile& file) {
  // Pointers to the record are cleared before it is destroyed, or they would dangle.
  if (selected == &file) {
    selected = nullptr;
  }
  if (closing_file == &file) {
    closing_file = nullptr;
  }
  by_number_[file.number] = nullptr;
  // The file must be in the table, as the result is used without a test for the end.
  const auto found = std::find_if(files_.begin(), files_.end(),
                                  [&](const auto& open) { return open.get() == &file; });
  record_memory_used_ -= (*found)->memory_cost;
  // Destroys the record, so the caller's reference is dead from here on; the later files keep
  // their order.
  files_.erase(found);
}

} // namespace varlosk
