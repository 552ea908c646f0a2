#include "platform/windows/console_events.h"

#include "platform/windows/console_restore.h"

#include <windows.h>

#include <array>
#include <atomic>

namespace varlosk::windows {

namespace {

enum class End : int { none, pending, told };

// The console's events reach the process, not a run: its one record.
std::atomic<End> end_from_outside{End::none};
std::atomic<HANDLE> run_thread{nullptr};
// Set when the run has finished, so that the event's thread lets Windows go on; and set by
// the event's thread, so that a wait for a key or a pause wakes. Made once and kept for the
// process.
const HANDLE run_over = CreateEventA(nullptr, TRUE, FALSE, nullptr);
const HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);

// Windows ends the program some 5 seconds after a close; the run finishes well before.
constexpr DWORD time_to_finish_ms = 4000;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    return TRUE;
  default:
    break;
  }
  End none = End::none;
  if (end_from_outside.compare_exchange_strong(none, End::pending)) {
    SetEvent(ended);
    if (const HANDLE thread = run_thread.load(); thread != nullptr) {
      CancelSynchronousIo(thread);
    }
    WaitForSingleObject(run_over, time_to_finish_ms);
  }
  put_back_console();
  return FALSE;
}

} // namespace

void ConsoleEvents::take_over() {
  if (taken_) {
    return;
  }
  HANDLE thread = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  run_thread.store(thread);
  end_from_outside.store(End::none);
  ResetEvent(ended);
  ResetEvent(run_over);
  taken_ = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void ConsoleEvents::put_back() {
  if (!taken_) {
    return;
  }
  // First the event's thread is let go: Windows removes a handler only once no event's
  // thread runs the handlers.
  SetEvent(run_over);
  SetConsoleCtrlHandler(on_console_event, FALSE);
  if (const HANDLE thread = run_thread.exchange(nullptr); thread != nullptr) {
    CloseHandle(thread);
  }
  taken_ = false;
}

bool end_from_outside_pending() {
  return end_from_outside.load(std::memory_order_relaxed) == End::pending;
}

bool wait_for_console_input(void* handle) {
  const std::array<HANDLE, 2> waited{ended, handle};
  return WaitForMultipleObjects(waited.size(), waited.data(), FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

void pause_unless_ended(unsigned long milliseconds) {
  WaitForSingleObject(ended, milliseconds);
}

bool take_end_from_outside() {
  End pending = End::pending;
  return end_from_outside.compare_exchange_strong(pending, End::told);
}

} // namespace varlosk::windows
