#include "runtime/file_errors.h"
#include "runtime/file_table.h"
#include "runtime/input_file.h"
#include "runtime/run_error.h"

#include <algorithm>
#include <span>

namespace varlosk {
namespace {

// A character device delivers one byte per DOS read: the buffer takes a run of such reads
// in one call, as many as DOS has ready. A run that met the end (0 bytes) leaves that end
// for when its bytes are used; one that met a failure raises it at once, as the failed
// read itself would.
void fill_from_device(InputFile& file) {
  if (file.end_after_buffer) {
    file.more_data = false;
    return;
  }
  const DosRunAnswer run =
      file.table.dos().read_byte_run(file.handle, std::span(file.buffer.get(), file.buffer.size()));
  if (run.stop && !run.stop->ok()) {
    raise_error(refused_transfer_error(file));
  }
  if (run.delivered == 0) {
    file.more_data = false;
    return;
  }
  file.count = run.delivered;
  file.position = 0;
  file.end_after_buffer = run.stop.has_value();
}

} // namespace

void fill_buffer(InputFile& file) {
  if (file.char_device) {
    fill_from_device(file);
    return;
  }
  const DosAnswer answer =
      file.table.dos().read(file.handle, std::span(file.buffer.get(), file.buffer_size));
  if (!answer.ok()) {
    raise_error(refused_transfer_error(file));
  }
  if (answer.value == 0) {
    file.more_data = false;
    return;
  }
  file.count = std::min(answer.value, file.buffer_size);
  file.position = 0;
}

} // namespace varlosk
