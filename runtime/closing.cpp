#include "runtime/closing.h"

#include "runtime/file_table.h"
#include "runtime/output_file.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"

#include <utility>

namespace varlosk {

void close_file(FileTable& files, OpenFile& file) {
  // Recorded for the whole close, so that a critical error inside it still releases it.
  files.closing_file = &file;
  if (file.mode == FileMode::output && !file.char_device) {
    try {
      flush(static_cast<OutputFile&>(file), Closing::yes);
    } catch (const LostFile& lost) {
      files.release(file);
      raise_error(lost.error);
    }
  }
  files.close(file);
}

void close_all(RunContext& run) {
  FileTable& files = run.files;
  while (!files.empty()) {
    close_file(files, files.first());
  }
  files.selected = nullptr;
}

void finish_interrupted_close(RunContext& run) {
  FileTable& files = run.files;
  // Taken before closing, so that a failure of this close cannot bring it back here.
  const auto handle = std::exchange(files.closing_handle, std::nullopt);
  OpenFile* file = std::exchange(files.closing_file, nullptr);
  if (handle) {
    (void)run.dos.close(*handle);
  } else if (file != nullptr) {
    // Released before its handle is closed again: when that close fails too (a disk gone
    // for good), it raises from inside the close, and the finishing must not meet the file
    // again, or it would close and report it without end.
    const bool disk = file->device == DeviceKind::disk;
    const DosHandle handle_of_file = file->handle;
    files.remove(*file);
    if (disk) {
      (void)run.dos.close(handle_of_file);
    }
  }
}

void register_file_hooks(RunContext& run) {
  run.state.shutdown_hook = [&run] { close_all(run); };
  run.state.interrupted_close_hook = [&run] { finish_interrupted_close(run); };
}

} // namespace varlosk
