/*
 * Keeps one process-wide copy of the console's modes and cursor, filled by the note functions and
 * used up by the put-back ones. Each record's atomic flag guards its plain fields: it is set once
 * they are filled and cleared by the caller that restores them, so a second restore does nothing
 * until the state is noted again.
 */
#include "platform/windows/console_restore.h"

#include <windows.h>

#include <atomic>

namespace varlosk::windows {

namespace {

struct InputRecord {
  std::atomic<bool> noted{false};
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
};

struct OutputRecord {
  std::atomic<bool> noted{false};
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
};

// The one console of the process: its state is the process's, whatever run changed it.
InputRecord input_record;
OutputRecord output_record;

} // namespace

void note_input_mode() {
  if (input_record.noted.load()) {
    return;
  }
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0) {
    input_record.handle = input;
    input_record.mode = mode;
    // Stored last: a thread that sees the flag set also sees the handle and mode written before
    // it.
    input_record.noted.store(true);
  }
}

void note_output_state() {
  if (output_record.noted.load()) {
    return;
  }
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  if (output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode) != 0 &&
      GetConsoleCursorInfo(output, &cursor) != 0) {
    output_record.handle = output;
    output_record.mode = mode;
    output_record.cursor = cursor;
    output_record.noted.store(true);
  }
}

void put_back_input_mode() {
  if (input_record.noted.exchange(false)) {
    SetConsoleMode(input_record.handle, input_record.mode);
  }
}

void put_back_console() {
  put_back_input_mode();
  // The exchange lets one of two racing threads restore, not both.
  if (output_record.noted.exchange(false)) {
    SetConsoleMode(output_record.handle, output_record.mode);
    SetConsoleCursorInfo(output_record.handle, &output_record.cursor);
  }
}

} // namespace varlosk::windows
