#pragma once

// One run of the program: the platform it runs on, the string space, the console, the
// file table and the run state. Nothing lives outside it, so tests start as many runs as
// they like.

#include "platform/dos.h"
#include "platform/screen.h"
#include "runtime/console.h"
#include "runtime/file_table.h"
#include "runtime/string_space.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace varlosk {

struct RunSettings {
  std::size_t string_space = std::size_t{1} << 20;
  // Memory for the open files' records and buffers.
  std::size_t record_memory = std::size_t{256} << 10;
};

struct RunState {
  std::uint16_t current_error = 0;
  bool input_redirected = false;
  // The main procedure's module as reports name it, from the program that start-up runs.
  std::string_view module_name;
  DosVersion dos_version;
  bool saved_ctrl_c_checking = true;
  // The report's location: the main procedure's code segment and the offset of its call
  // in progress.
  std::uint16_t location_segment = 0;
  std::uint16_t location_offset = 0;
  std::function<void()> shutdown_hook;
  std::function<void()> interrupted_close_hook;
  bool in_disk_reset = false;
  // Set for good once the run is ended from outside: it finishes without the key prompt.
  bool ended_from_outside = false;
};

class RunContext final : public CriticalErrorHandler {
public:
  RunContext(Dos& dos_, Screen& screen_, RunSettings settings = {})
      : dos(dos_), screen(screen_), strings(settings.string_space), console(dos_, screen_),
        files(dos_, screen_, state.dos_version, settings.record_memory) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Dos& dos;
  Screen& screen;
  // Declared before the file table, which reads its DOS version.
  RunState state;
  StringSpace strings;
  Console console;
  FileTable files;

  CriticalResponse on_critical_error(const CriticalError& error) override;
  [[noreturn]] void on_end_from_outside() override;
};

} // namespace varlosk
