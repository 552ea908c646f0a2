#pragma once

// The console's control events for the run: Ctrl-C and Ctrl-Break are ignored; closing
// the console, logging off and shutting down end the run from outside, as SIGTERM and
// SIGHUP do on POSIX. The event comes on a thread of its own: it marks the end as pending,
// wakes the run's thread from a read, a wait for a key or a pause, and waits, within the
// time that Windows allows, for the run to finish (the run-time learns of the end at its
// next read, open or wait); the console is put back before Windows ends the program.

namespace varlosk::windows {

class ConsoleEvents {
public:
  ConsoleEvents() = default;
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;
  ~ConsoleEvents() { put_back(); }

  // Called on the run's thread.
  void take_over();
  // The handler removed again, and an event's thread let go; nothing when none was
  // installed.
  void put_back();

private:
  bool taken_ = false;
};

// Waits until the console input `handle` (a Win32 HANDLE) holds an event: false when the
// run is ended from outside first, or when the input cannot be waited for.
[[nodiscard]] bool wait_for_console_input(void* handle);
// Waits `milliseconds`, or less when the run is ended from outside.
void pause_unless_ended(unsigned long milliseconds);

// Whether the run has been ended from outside and the run-time not yet told.
[[nodiscard]] bool end_from_outside_pending();
// True once, for the call that tells the run-time.
[[nodiscard]] bool take_end_from_outside();

} // namespace varlosk::windows
