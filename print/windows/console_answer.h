#pragma once

// Ctrl-C and Ctrl-Break, noted while varlosk-print works so that it stops cleanly, and the
// answer to the question before the even pages, typed in the console window: read there
// even when standard input is redirected, and from standard input only without a console.

#include "print/print_host.h"

namespace varlosk::print::windows {

class ConsoleStop {
public:
  ConsoleStop();
  ~ConsoleStop();
  ConsoleStop(const ConsoleStop&) = delete;
  ConsoleStop& operator=(const ConsoleStop&) = delete;

  // Whether Ctrl-C, Ctrl-Break, the closing of the console, a log-off or a shut-down asked
  // to stop.
  [[nodiscard]] bool asked() const;
  // Says that the work folder is gone: a closing console may end the process now.
  void cleaned_up_after_stop() const;
};

// Waits for the answer; keys typed in the console before the question are dropped first.
TurnOverReply wait_for_turn_over(const ConsoleStop& stop);

} // namespace varlosk::print::windows
