#pragma once

// The console's control events for the run: Ctrl-C and Ctrl-Break are ignored; closing
// the console, logging off and shutting down end the program with the console put back.

namespace varlosk::windows {

class ConsoleEvents {
public:
  ConsoleEvents() = default;
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;
  ~ConsoleEvents() { put_back(); }

  void take_over();
  // The handler removed again; nothing when none was installed.
  void put_back();

private:
  bool taken_ = false;
};

} // namespace varlosk::windows
